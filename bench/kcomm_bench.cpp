// KComm over a pseudo-terminal pair: bytes per second through ReadFromCOM, and what a polling
// read loop costs in CPU while the line is idle.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "comm/kcomm.h"
#include "tests/support/pty_pair.h"

namespace {

// Opens `port` on the slave of `pty` at `baudrate`; false when there is no pair.
bool open_on_pty(KComm& port, const PtyPair& pty, std::int32_t baudrate) {
  if (!pty.ok()) return false;
  port.SetBaudrate(baudrate);
  port.SetDeviceName(pty.slave_name().c_str());
  return port.InitCOM() && port.IsOpen();
}

double process_cpu_ms() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_KCommReadThroughPty(benchmark::State& state) {
  PtyPair pty;
  KComm port;
  if (!open_on_pty(port, pty, 115200)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> bytes(chunk, 0x5a);
  std::int64_t total = 0;
  for (auto _ : state) {
    std::size_t sent = 0;
    std::size_t received = 0;
    while (received < chunk) {
      if (sent < chunk) {
        ssize_t put = write(pty.master_fd(), bytes.data() + sent, chunk - sent);
        if (put > 0) sent += static_cast<std::size_t>(put);
      }
      std::int32_t result = port.ReadFromCOM();
      if (result < 256) {
        ++received;
        benchmark::DoNotOptimize(result);
      }
    }
    total += static_cast<std::int64_t>(received);
  }
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_KCommReadThroughPty)->Arg(12)->Arg(4096);

// One ReadFromCOM on an idle line: the cost of a poll that finds nothing.
void BM_KCommEmptyPoll(benchmark::State& state) {
  PtyPair pty;
  KComm port;
  if (!open_on_pty(port, pty, 4800)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(port.ReadFromCOM());
}
BENCHMARK(BM_KCommEmptyPoll);

// ReadFromCOM with 1 ms sleeps on an idle line, for one second of wall time.
void BM_KCommIdlePollCpu(benchmark::State& state) {
  PtyPair pty;
  KComm port;
  if (!open_on_pty(port, pty, 4800)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  double cpu_ms = 0;
  double wall_s = 0;
  std::int64_t polls = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double cpu_start = process_cpu_ms();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
      benchmark::DoNotOptimize(port.ReadFromCOM());
      ++polls;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cpu_ms += process_cpu_ms() - cpu_start;
    wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["cpu_ms_per_s"] = cpu_ms / wall_s;
  state.counters["polls_per_s"] = static_cast<double>(polls) / wall_s;
}
BENCHMARK(BM_KCommIdlePollCpu)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
