// frameferry as a process: how many frames a second it relays from busmimic's log replay
// to ComfortSoft's port, how soon a bus frame reaches ComfortSoft and what it costs in CPU
// while nothing happens, each with its console read or held, and how soon it ends when a
// device goes away during its start-up query.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/console/child_cpu.h"
#include "bench/console/response_log.h"
#include "bench/support/console_run_counters.h"
#include "bench/support/served_line.h"
#include "tests/support/frameferry_relaying.h"
#include "bench/support/latency_counters.h"
#include "protocol/day_time.h"
#include "tests/support/child_process.h"
#include "tests/support/null_modem.h"
#include "tests/support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;

using Console = ChildProcess::Console;

// Range 0: the frames replayed; range 1: the console (trace_consoles).
void BM_FrameferryRelaysLogReplay(benchmark::State& state) {
  const int frame_count = static_cast<int>(state.range(0));
  const TraceConsole& relay = trace_consoles[state.range(1)];
  state.SetLabel(relay.name);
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
    std::vector<std::string> arguments{"COM3", "COM7"};
    if (relay.trace) arguments.emplace_back("trace");
    ChildProcess frameferry(program_path("frameferry"), arguments,
                            {{"COM3", bus.end_a()}, {"COM7", comfortsoft.slave_path()}},
                            relay.console);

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
    ->ArgsProduct({{1000}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Writes `count` bus frames from the adapter's stand-in, `gap` apart, each moment into `sent`.
void send_bus_frames(FrameferryRelaying& frameferry, int count, std::chrono::microseconds gap,
                     std::vector<Clock::time_point>& sent) {
  Clock::time_point due = Clock::now();
  for (int frame = 0; frame < count; ++frame) {
    std::this_thread::sleep_until(due);
    sent.push_back(Clock::now());
    frameferry.adapter().reply(bus_answer_line);
    due += gap;
  }
}

// A busy bus's frames from the SLCAN adapter's stand-in, 150 a second, relayed to ComfortSoft
// with the console of range 0 (trace_consoles): the frames that arrived ("answered") and each
// frame's delay from its line written to its telegram at ComfortSoft (report_console_run). 2000
// frames before, 250 a second, print more than the console and frameferry's queue hold, so that a
// held console leaves lines out throughout the timed frames.
void BM_FrameferryBusFrameDelay(benchmark::State& state) {
  const TraceConsole& relay = trace_consoles[state.range(0)];
  state.SetLabel(relay.name);
  constexpr int filling_frames = 2000;
  constexpr int timed_frames = 600;
  constexpr int all_frames = filling_frames + timed_frames;
  for (auto _ : state) {
    FrameferryRelaying frameferry(relay.console, relay.trace);
    if (!frameferry.relaying()) {
      state.SkipWithError("frameferry did not relay");
      return;
    }
    std::vector<Clock::time_point> arrived(all_frames);
    std::atomic<int> arrivals{0};
    std::thread comfortsoft([&] {
      for (int frame = 0; frame < all_frames; ++frame) {
        if (frameferry.comfortsoft().read_answer(2000) != relayed_bus_answer()) break;
        arrived[frame] = Clock::now();
        ++arrivals;
      }
    });
    std::vector<Clock::time_point> sent;
    send_bus_frames(frameferry, filling_frames, std::chrono::microseconds(4000), sent);
    for (int look = 0; look < 5000 && arrivals < filling_frames; ++look)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    send_bus_frames(frameferry, timed_frames, std::chrono::microseconds(1000000 / 150), sent);
    comfortsoft.join();
    state.SetIterationTime(
        std::chrono::duration<double>(Clock::now() - sent[filling_frames]).count());
    std::vector<double> delays_us;
    for (int frame = filling_frames; frame < arrivals; ++frame)
      delays_us.push_back(
          std::chrono::duration<double, std::micro>(arrived[frame] - sent[frame]).count());
    report_console_run(state, timed_frames, delays_us, frameferry.program());
  }
}
BENCHMARK(BM_FrameferryBusFrameDelay)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Relaying with nothing to relay, CPU over ten seconds. Range 0: the console (trace_consoles):
// without trace on a console that is read, a telegram device on the CAN side that refuses the
// device-code query and a silent ComfortSoft; with trace, the SLCAN adapter's stand-in on the
// CAN side, after the ComfortSoft reads answered on the bus that fill a held console (the
// frame sent and the frames received each), on a console that is read, a held terminal or a
// pipe that is not read (counters of measure_rest_on_console).
void BM_FrameferryIdleCpu(benchmark::State& state) {
  const TraceConsole& run = trace_consoles[state.range(0)];
  state.SetLabel(run.trace ? run.name : "cs_com, console read");
  for (auto _ : state) {
    if (run.trace) {
      FrameferryLine frameferry(run.console);
      if (!frameferry.serving()) {
        state.SkipWithError("frameferry did not relay");
        return;
      }
      state.counters["filling_answered"] = frameferry.fill_console();
      measure_rest_on_console(state, frameferry.program(), run.console);
      continue;
    }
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
BENCHMARK(BM_FrameferryIdleCpu)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
