// quendel_dos as a process on a pseudo-terminal, with the ComfortSoft stand-in on the
// master: the round trip of one telegram.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/quendel_dos_on_line.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;

// ComfortSoft's line: 2400 baud, a start bit, 8 data bits, even parity and two stop bits,
// so 12 bits a character and 12 * 12 / 2400 s = 60 ms for one telegram on the wire.
constexpr double line_baud = 2400;
constexpr double bits_per_character = 1 + 8 + 1 + 2;
constexpr double telegram_wire_ms = 12 * bits_per_character / line_baud * 1000;

// One telegram out, its echo and answer back; range 0 the identification (answered by the
// bridge itself), range 1 a read answered from the scan table (with its simulated 50 ms).
void BM_QuendelDosRoundTrip(benchmark::State& state) {
  QuendelDosOnLine bridge;
  if (!bridge.serving()) {
    state.SkipWithError("quendel_dos did not answer");
    return;
  }
  const CsTelegram request =
      state.range(0) == 0 ? cs_identification_telegram() : cs_read_telegram(0x180, 0x000c);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!bridge.comfortsoft().exchange(request, 2000)) {
      state.SkipWithError("no answer");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["wire_ms_one_telegram"] = telegram_wire_ms;
}
BENCHMARK(BM_QuendelDosRoundTrip)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
