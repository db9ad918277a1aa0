#include "platform/stop_signal.h"
#include "tools/busmimic/busmimic_run.h"

int main(int argc, char* argv[]) {
  install_stop_signals();
  const BusmimicArguments arguments = parse_busmimic_arguments(argc, argv);
  return run_busmimic(arguments);
}
