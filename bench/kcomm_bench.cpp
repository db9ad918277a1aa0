// KComm over a pseudo-terminal pair: bytes per second through ReadFromCOM, and what a polling
// read loop costs in CPU while the line is idle.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "comm/kcomm.h"

namespace {

// A pseudo-terminal whose slave a KComm opens; the benchmark feeds the master.
struct BenchPty {
  BenchPty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    char name[64];
    if (ptsname_r(master, name, sizeof name) != 0) return;
    path = name;
  }
  ~BenchPty() {
    if (master >= 0) close(master);
  }
  int master = -1;
  std::string path;
};

double process_cpu_ms() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_KCommReadThroughPty(benchmark::State& state) {
  BenchPty pty;
  KComm port;
  port.SetBaudrate(115200);
  port.SetDeviceName(pty.path.substr(5).c_str());  // "pts/N"
  if (pty.path.empty() || !port.InitCOM() || !port.IsOpen()) {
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
        ssize_t put = write(pty.master, bytes.data() + sent, chunk - sent);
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
  BenchPty pty;
  KComm port;
  port.SetDeviceName(pty.path.substr(5).c_str());
  if (pty.path.empty() || !port.InitCOM() || !port.IsOpen()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(port.ReadFromCOM());
}
BENCHMARK(BM_KCommEmptyPoll);

// ReadFromCOM with 1 ms sleeps on an idle line, for one second of wall time.
void BM_KCommIdlePollCpu(benchmark::State& state) {
  BenchPty pty;
  KComm port;
  port.SetDeviceName(pty.path.substr(5).c_str());
  if (pty.path.empty() || !port.InitCOM() || !port.IsOpen()) {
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
