// frameferry as a process: how many frames a second it relays from busmimic's log replay
// to ComfortSoft's port, what it costs in CPU while nothing happens, and how soon it ends
// when a device goes away during its start-up query.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/console/child_cpu.h"
#include "bench/console/response_log.h"
#include "bench/support/latency_counters.h"
#include "protocol/day_time.h"
#include "tests/support/child_process.h"
#include "tests/support/null_modem.h"
#include "tests/support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_FrameferryRelaysLogReplay(benchmark::State& state) {
  const int frame_count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    NullModem bus;
    PtyPair comfortsoft;
    if (!bus.ready() || !comfortsoft.ok()) {
      state.SkipWithError("no pseudo-terminals (socat missing?)");
      return;
    }
    std::uint32_t day = 0, now = 0;
    now_day_ms(day, now);
    const std::uint32_t due_ms = now + 5000;  // after frameferry's query and pause
    if (due_ms >= 86400000u - 60000u) {
      state.SkipWithError("too close to midnight for a replay by time of day");
      return;
    }
    const std::string log_path = bus.dir() + "/burst.log";
    write_response_log(log_path, frame_count, day, due_ms, 0);

    ChildProcess busmimic(program_path("busmimic"), {"COM4", log_path}, {{"COM4", bus.end_b()}});
    busmimic.wait_for_output("frame count", 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ChildProcess frameferry(program_path("frameferry"), {"COM3", "COM7"},
                            {{"COM3", bus.end_a()}, {"COM7", comfortsoft.slave_path()}});

    // Telegrams arrive as they are relayed: time the first to the last.
    std::vector<std::uint8_t> first = comfortsoft.read_exactly(12, 15000);
    const Clock::time_point start = Clock::now();
    int received = first.size() == 12 ? 1 : 0;
    while (received > 0 && received < frame_count) {
      if (comfortsoft.read_exactly(12, 2000).size() != 12) break;
      ++received;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["frames"] = received;
    state.counters["frames_per_s"] = received > 1 ? (received - 1) / seconds : 0;
    frameferry.signal(SIGINT);
    frameferry.wait_exit(5000);
  }
}
BENCHMARK(BM_FrameferryRelaysLogReplay)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Relaying with nothing to relay: a telegram device on the CAN side that refuses the
// device-code query, and a silent ComfortSoft; CPU over ten seconds.
void BM_FrameferryIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    PtyPair can_line;
    PtyPair comfortsoft;
    if (!can_line.ok() || !comfortsoft.ok()) {
      state.SkipWithError("no pseudo-terminals");
      return;
    }
    ChildProcess frameferry(program_path("frameferry"), {"COM3", "COM7", "cs_com"},
                            {{"COM3", can_line.slave_path()}, {"COM7", comfortsoft.slave_path()}});
    // Each probe row's request gets a telegram that is no frame, so the query ends fast.
    std::vector<std::uint8_t> refusal = {0x1D, 0x01, 0x0D, 0x02, 0x00,
                                         0xFA, 0x00, 0x0B, 0x00, 0x00};
    int sum = 0;
    for (std::uint8_t byte : refusal) sum += byte;
    refusal.push_back(static_cast<std::uint8_t>(sum >> 8));
    refusal.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    for (int row = 0; row < 10; ++row) {
      if (can_line.read_exactly(12, 5000).size() != 12) break;
      can_line.write(refusal);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the pause

    measure_idle_cpu(state, frameferry.pid());
    frameferry.signal(SIGINT);
    frameferry.wait_exit(5000);
  }
}
BENCHMARK(BM_FrameferryIdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A device gone while frameferry's start-up query waits for an answer on a silent bus: the
// time from the hang-up to the end of the process (the moment it became a zombie, seen
// through a process descriptor), or nothing when it did not end within five seconds.
std::optional<double> time_device_gone(bool can_side_goes) {
  PtyPair can_line;
  PtyPair comfortsoft;
  if (!can_line.ok() || !comfortsoft.ok()) return std::nullopt;
  ChildProcess frameferry(program_path("frameferry"), {"COM3", "COM7", "cs_com"},
                          {{"COM3", can_line.slave_path()}, {"COM7", comfortsoft.slave_path()}});
  // The first request of the query is on the bus; nothing answers it.
  if (can_line.read_exactly(12, 5000).size() != 12) return std::nullopt;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int process = static_cast<int>(syscall(SYS_pidfd_open, frameferry.pid(), 0));
  if (process < 0) return std::nullopt;
  const Clock::time_point start = Clock::now();
  (can_side_goes ? can_line : comfortsoft).hang_up();
  pollfd end{process, POLLIN, 0};
  const bool ended = poll(&end, 1, 5000) == 1;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  close(process);
  frameferry.wait_exit(1000);
  if (!ended) return std::nullopt;
  return ms;
}

// Argument 0: the CAN side's device goes; 1: ComfortSoft's. Median and slowest of five.
void BM_FrameferryDeviceGoneDuringQuery(benchmark::State& state) {
  const bool can_side_goes = state.range(0) == 0;
  for (auto _ : state) {
    std::vector<double> latencies_us;
    double total_s = 0;
    for (int run = 0; run < 5; ++run) {
      const std::optional<double> ms = time_device_gone(can_side_goes);
      if (!ms) {
        state.SkipWithError("frameferry did not end within 5 s of the device's going");
        return;
      }
      latencies_us.push_back(*ms * 1000);
      total_s += *ms / 1000;
    }
    state.SetIterationTime(total_s);
    report_median_and_max(state, latencies_us);
  }
}
BENCHMARK(BM_FrameferryDeviceGoneDuringQuery)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
