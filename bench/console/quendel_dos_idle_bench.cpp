// quendel_dos serving a silent ComfortSoft: its CPU and wake-ups over ten seconds. Also built
// into the window bridge's benchmarks, so that both bridges idle in one run under one load.
#include <benchmark/benchmark.h>

#include "bench/console/child_cpu.h"
#include "bench/support/quendel_dos_on_line.h"

namespace {

void BM_QuendelDosIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    QuendelDosOnLine dos;
    if (!dos.serving()) {
      state.SkipWithError("quendel_dos did not answer");
      return;
    }
    measure_idle_cpu(state, dos.pid());
  }
}
BENCHMARK(BM_QuendelDosIdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
