// busmimic: how fast it reads a large frame log, and what it costs in CPU while it waits for
// a host with nothing to replay, with its console read or held.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/console/child_cpu.h"
#include "bench/console/response_log.h"
#include "bench/support/console_run_counters.h"
#include "bench/support/served_line.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"
#include "tools/busmimic/kcan_log_file.h"
#include "tools/busmimic/kstream.h"

namespace {

constexpr int log_lines = 1000000;

// A log of a million dump lines (responses of 0x180 spread over the day), written once into a
// temporary folder that goes when the program ends.
class GeneratedLog {
 public:
  GeneratedLog() : path_(dir_.File("million.log")) {
    write_response_log(path_, log_lines, 9862, 0, 86);
  }
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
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

// busmimic on a pseudo-terminal with a silent host and no log: its main loop and its receive
// thread both poll; CPU over ten seconds. Range 0: the console (trace_consoles): without trace
// on a console that is read, busmimic as it starts; with trace, after the reads that fill a
// held console (three lines each), on a console that is read, a held terminal or a pipe that
// is not read (counters of measure_rest_on_console).
void BM_BusmimicIdleCpu(benchmark::State& state) {
  const TraceConsole& run = trace_consoles[state.range(0)];
  state.SetLabel(run.name);
  for (auto _ : state) {
    if (run.trace) {
      BusmimicLine busmimic(run.console);
      if (!busmimic.serving()) {
        state.SkipWithError("busmimic did not answer");
        return;
      }
      state.counters["filling_answered"] = busmimic.fill_console();
      measure_rest_on_console(state, busmimic.program(), run.console);
      continue;
    }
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

    measure_idle_cpu(state, busmimic.pid());
    busmimic.signal(SIGINT);
    busmimic.wait_exit(5000);
  }
}
BENCHMARK(BM_BusmimicIdleCpu)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
