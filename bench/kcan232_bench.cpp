// The SLCAN driver over a pseudo-terminal pair: a frame line from the master to Receive, a
// Send drained at the master, and what the receive loop costs in CPU while the line is idle.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "bench/own_cpu.h"
#include "comm/kcan232.h"
#include "tests/support/pty_pair.h"

namespace {

// A driver in simulation (no set-up written) on the pair's slave.
bool open_driver(PtyPair& pty, KCan232& driver) {
  driver.Simulation = true;
  return pty.ok() && driver.Init(pty.slave_name().c_str()) && driver.IsOpen();
}

void BM_KCan232ReceiveThroughPty(benchmark::State& state) {
  PtyPair pty;
  KCan232 driver;
  if (!open_driver(pty, driver)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const std::string line = "t1807D200FA000C00D7\r";
  KCanFrame frame;
  for (auto _ : state) {
    pty.write(line);
    while (!driver.Receive(frame)) {
    }
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KCan232ReceiveThroughPty)->UseRealTime();

void BM_KCan232SendThroughPty(benchmark::State& state) {
  PtyPair pty;
  KCan232 driver;
  if (!open_driver(pty, driver)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  KCanFrame frame;
  frame.id = 0x680;
  frame.len = 7;
  for (auto _ : state) {
    driver.Send(frame);
    benchmark::DoNotOptimize(pty.read_exactly(20, 1000));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KCan232SendThroughPty)->UseRealTime();

// Receive called in a loop for one second on a line where nothing comes, polling (0) or
// waiting for input (1).
void BM_KCan232IdlePollCpu(benchmark::State& state) {
  PtyPair pty;
  KCan232 driver;
  if (!open_driver(pty, driver)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  KCanFrame frame;
  measure_idle_driver(state, driver, [&] { return driver.Receive(frame); });
}
BENCHMARK(BM_KCan232IdlePollCpu)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
