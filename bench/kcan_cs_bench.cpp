// The telegram driver over a pseudo-terminal pair: how long a telegram takes from the master to
// ReceiveTelegram, and what the receive loop costs in CPU while the line is idle.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/own_cpu.h"
#include "comm/kcan_cs.h"
#include "protocol/cs_telegram.h"
#include "tests/support/pty_pair.h"

namespace {

void BM_KCanCSReceiveThroughPty(benchmark::State& state) {
  PtyPair pty;
  KCanCS driver;
  if (!pty.ok() || !driver.Init(pty.slave_name().c_str())) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::vector<std::uint8_t> telegram = {0x0D, 0x00, 0x03, 0x01, 0x00, 0x0B, 0, 0, 0, 0, 0, 0};
  cs_set_checksum(telegram.data());
  std::uint8_t received[cs_telegram_size];
  for (auto _ : state) {
    pty.write(telegram);
    while (!driver.ReceiveTelegram(received)) {
    }
    benchmark::DoNotOptimize(received);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KCanCSReceiveThroughPty)->UseRealTime();

// ReceiveTelegram called in a loop for one second on a line where nothing comes, polling (0)
// or waiting for input (1).
void BM_KCanCSIdlePollCpu(benchmark::State& state) {
  PtyPair pty;
  KCanCS driver;
  if (!pty.ok() || !driver.Init(pty.slave_name().c_str())) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::uint8_t received[cs_telegram_size];
  measure_idle_driver(state, driver, [&] { return driver.ReceiveTelegram(received); });
}
BENCHMARK(BM_KCanCSIdlePollCpu)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
