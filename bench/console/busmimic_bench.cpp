// busmimic: how fast it reads a large frame log, and what it costs in CPU while it waits for
// a host with nothing to replay.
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

#include "protocol/kcan_frame.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tools/busmimic/kcan_log_file.h"
#include "tools/busmimic/kstream.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int log_lines = 1000000;

// A log of a million dump lines (responses of 0x180 spread over the day), written once into a
// temporary folder that goes when the program ends.
class GeneratedLog {
 public:
  GeneratedLog() {
    char pattern[] = "/tmp/busmimic-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    path_ = dir_ + "/million.log";
    std::ofstream log(path_, std::ios::binary);
    for (int i = 0; i < log_lines; ++i) {
      KCanFrame frame;
      frame.counter = static_cast<std::uint32_t>(i + 1);
      frame.day = 9862;
      frame.ms = static_cast<std::uint32_t>(i) * 86u;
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
  ~GeneratedLog() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

const GeneratedLog& million_line_log() {
  static const GeneratedLog log;
  return log;
}

// What busmimic does with its log at start: the file read whole, then counted and parsed.
void BM_BusmimicLogLoad(benchmark::State& state) {
  const std::string& path = million_line_log().path();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    KStream text;
    if (!text.LoadFromFile(path.c_str(), 0)) {
      state.SkipWithError("log not written");
      return;
    }
    KCanLogFile log;
    log.LoadFromStream(text);
    if (log.Count() != log_lines) {
      state.SkipWithError("not every line parsed");
      return;
    }
    bytes += text.Length();
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * log_lines);
}
BENCHMARK(BM_BusmimicLogLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// CPU time (user and system) that process `pid` has used so far, in milliseconds.
double process_cpu_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(text.substr(name_end + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// busmimic on a pseudo-terminal with a silent host and no log: its main loop and its receive
// thread both poll; CPU over ten seconds.
void BM_BusmimicIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    PtyPair line;
    if (!line.ok()) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    ChildProcess busmimic(program_path("busmimic"), {"COM7"}, {{"COM7", line.slave_path()}});
    bool ready = false;
    for (int attempt = 0; attempt < 50 && !ready; ++attempt) {
      line.write("V\r");
      const std::vector<std::uint8_t> reply = line.read_until_quiet(50, 200);
      ready = std::string(reply.begin(), reply.end()).find("V1324\r") != std::string::npos;
    }
    if (!ready) {
      state.SkipWithError("busmimic did not answer");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const double cpu_before = process_cpu_ms(busmimic.pid());
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu_ms = process_cpu_ms(busmimic.pid()) - cpu_before;
    state.SetIterationTime(seconds);
    state.counters["cpu_ms_per_s"] = cpu_ms / seconds;
    busmimic.signal(SIGINT);
    busmimic.wait_exit(5000);
  }
}
BENCHMARK(BM_BusmimicIdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
