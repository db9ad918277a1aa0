// Optoprobe_Init at rest on a virtual X display of its own (Xvfb with trayer's tray, Qt's xcb
// platform), its port not opened: its CPU and wake-ups over ten seconds, on a console that is
// read, a terminal held with Ctrl+S or a pipe that is not read. The program prints nothing of
// its own; Qt's debug logging (QT_LOGGING_RULES) prints its start and every pointer motion
// over the window, which is how it fills a held console here.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "bench/support/console_run_counters.h"
#include "bench/window_bridge/xtest_pointer.h"
#include "tests/support/child_process.h"
#include "tests/support/x_display.h"

namespace {

const char form_caption[] = "Initialisierung des opt. Interfaces testen";
// Motions over the form, each to a new place and 5 ms apart, so that the toolkit takes each
// as an event of its own: well over 100 kB of log lines.
constexpr int pointer_motions = 600;

// Range 0 (trace_consoles): Optoprobe_Init as it starts on a console that is read; then with
// Qt's debug logging and the pointer moved over its form, on a console that is read, a held
// terminal or a pipe that is not read (counters of measure_rest_on_console).
void BM_OptoprobeIdleCpu(benchmark::State& state) {
  const TraceConsole& run = trace_consoles[state.range(0)];
  state.SetLabel(run.trace ? std::string("Qt debug log, ") + console_name(run.console)
                           : std::string(console_name(run.console)));
  for (auto _ : state) {
    XDisplay display;
    if (!display.ok()) {
      state.SkipWithError(display.error().c_str());
      return;
    }
    auto environment = display.environment();
    if (run.trace) environment.emplace_back("QT_LOGGING_RULES", "*.debug=true");
    ChildProcess program(program_path("Optoprobe_Init"), {}, environment, run.console);
    const auto window = display.wait_for_window(form_caption, true, 15000);
    const auto place = window ? display.geometry(*window) : std::nullopt;
    if (!place) {
      state.SkipWithError("Optoprobe_Init's window did not appear");
      return;
    }
    if (run.trace) {
      XTestPointer pointer(display.name());
      if (!pointer.ok()) {
        state.SkipWithError("no XTest on the display (libX11, libXtst)");
        return;
      }
      int moved = 0;
      for (int motion = 0; motion < pointer_motions; ++motion) {
        moved += pointer.move(place->x + 20 + (motion * 13) % (place->width - 40),
                              place->y + 20 + (motion * 7) % (place->height - 40));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      state.counters["pointer_motions"] = moved;
    }
    measure_rest_on_console(state, program, run.console);
  }
}
BENCHMARK(BM_OptoprobeIdleCpu)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
