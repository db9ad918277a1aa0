// frameferry as a process: how many frames a second it relays from busmimic's log replay
// to ComfortSoft's port, and what it costs in CPU while nothing happens.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/day_time.h"
#include "protocol/kcan_frame.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;

// A temporary folder with socat joining two pseudo-terminals at <dir>/a and <dir>/b.
class BenchNullModem {
 public:
  BenchNullModem() {
    char pattern[] = "/tmp/frameferry-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    socat_ = std::make_unique<ChildProcess>(
        "/usr/bin/socat", std::vector<std::string>{"pty,raw,echo=0,link=" + dir_ + "/a",
                                                   "pty,raw,echo=0,link=" + dir_ + "/b"});
    for (int i = 0; i < 500 && !ready(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~BenchNullModem() {
    socat_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  bool ready() const {
    return std::filesystem::exists(dir_ + "/a") && std::filesystem::exists(dir_ + "/b");
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::unique_ptr<ChildProcess> socat_;
};

// A frame log of `count` responses of 0x180 to the 0x301 group, all due at `due_ms` today.
void write_log(const std::string& path, int count, std::uint32_t day, std::uint32_t due_ms) {
  std::ofstream log(path, std::ios::binary);
  for (int i = 0; i < count; ++i) {
    KCanFrame frame;
    frame.counter = static_cast<std::uint32_t>(i + 1);
    frame.day = day;
    frame.ms = due_ms;
    frame.id = 0x180;
    frame.len = 7;
    const std::uint8_t data[7] = {0x62,
                                  0x01,
                                  0xFA,
                                  0x00,
                                  0x0C,
                                  static_cast<std::uint8_t>(i >> 8),
                                  static_cast<std::uint8_t>(i)};
    for (int b = 0; b < 7; ++b) frame.data[b] = data[b];
    char line[256];
    log << frame.Format(line, sizeof line);
  }
}

// CPU time (user and system) that process `pid` has used so far, in milliseconds.
double cpu_ms_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_FrameferryRelaysLogReplay(benchmark::State& state) {
  const int frame_count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    BenchNullModem bus;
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
    write_log(log_path, frame_count, day, due_ms);

    ChildProcess busmimic(program_path("busmimic"), {"COM4", log_path},
                          {{"COM4", bus.dir() + "/b"}});
    busmimic.wait_for_output("frame count", 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ChildProcess frameferry(program_path("frameferry"), {"COM3", "COM7"},
                            {{"COM3", bus.dir() + "/a"}, {"COM7", comfortsoft.slave_path()}});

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

    const double cpu_before = cpu_ms_of(frameferry.pid());
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu_ms = cpu_ms_of(frameferry.pid()) - cpu_before;
    state.SetIterationTime(seconds);
    state.counters["cpu_ms_per_s"] = cpu_ms / seconds;
    frameferry.signal(SIGINT);
    frameferry.wait_exit(5000);
  }
}
BENCHMARK(BM_FrameferryIdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
