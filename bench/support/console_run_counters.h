#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/latency_counters.h"
#include "tests/support/child_process.h"

// Lets a held console take output again and collects it until nothing more comes; the lines
// it was told were left out (0 for a console that was read).
inline int left_out_after_release(ChildProcess& program) {
  program.release_console();
  std::size_t before = 0;
  for (int look = 0; look < 100; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t now = program.output().size();
    if (now > 0 && now == before) break;
    before = now;
  }
  static const std::regex count_line(R"(\.\.\. (\d+) lines? left out)");
  const std::string output = program.output();
  int left_out = 0;
  for (std::sregex_iterator match(output.begin(), output.end(), count_line), end; match != end;
       ++match)
    left_out += std::stoi((*match)[1]);
  return left_out;
}

// Reports a run of `sent` reads or frames while the program's console was read or held: how
// many were answered or arrived (`latencies_us` holds the time of each), their median, 90th
// percentile and slowest, and the lines the console was told were left out once it took output
// again.
inline void report_console_run(benchmark::State& state, int sent,
                               const std::vector<double>& latencies_us, ChildProcess& program) {
  state.counters["sent"] = sent;
  state.counters["answered"] = static_cast<double>(latencies_us.size());
  report_median_p90_and_max(state, latencies_us);
  state.counters["left_out_lines"] = left_out_after_release(program);
}
