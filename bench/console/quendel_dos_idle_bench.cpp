// quendel_dos serving a silent ComfortSoft: its CPU and wake-ups over ten seconds, on a console
// that is read, a terminal held with Ctrl+S or a pipe that is not read, after it printed more
// than a held console and its queue hold. Also built into the window bridge's benchmarks, so
// that both bridges idle in one run under one load.
#include <benchmark/benchmark.h>

#include "bench/support/console_run_counters.h"
#include "bench/support/served_line.h"

namespace {

// Range 0: the console (console_kinds). Before the rest, the telegrams with a wrong sum that
// fill a held console ("invalid" lines); counters of measure_rest_on_console.
void BM_QuendelDosIdleCpu(benchmark::State& state) {
  const ChildProcess::Console console = console_kinds[state.range(0)];
  state.SetLabel(console_name(console));
  for (auto _ : state) {
    QuendelDosLine dos(console);
    if (!dos.serving()) {
      state.SkipWithError("quendel_dos did not answer");
      return;
    }
    state.counters["filling_answered"] = dos.fill_console();
    measure_rest_on_console(state, dos.program(), console);
  }
}
BENCHMARK(BM_QuendelDosIdleCpu)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
