// The main of the window benchmarks: the window system on Qt's offscreen platform unless
// another is set, then the registered benchmarks.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "toolkit/application.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  Application->Initialize(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
