#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/console/child_cpu.h"
#include "bench/support/latency_counters.h"
#include "tests/support/child_process.h"

// The consoles a program runs beside: one that is read, a terminal held with Ctrl+S from the
// start, a pipe that is never read.
inline constexpr ChildProcess::Console console_kinds[] = {ChildProcess::Console::read,
                                                          ChildProcess::Console::held_terminal,
                                                          ChildProcess::Console::held_pipe};

inline const char* console_name(ChildProcess::Console console) {
  switch (console) {
    case ChildProcess::Console::held_terminal:
      return "held terminal";
    case ChildProcess::Console::held_pipe:
      return "pipe not read";
    default:
      return "console read";
  }
}

// A program that prints its traffic with `trace`, and the console it prints on.
struct TraceConsole {
  const char* name;
  bool trace;
  ChildProcess::Console console;
};
// Without trace on a console that is read, then with trace on each kind of console.
inline constexpr TraceConsole trace_consoles[] = {
    {"console read", false, ChildProcess::Console::read},
    {"trace, console read", true, ChildProcess::Console::read},
    {"trace, held terminal", true, ChildProcess::Console::held_terminal},
    {"trace, pipe not read", true, ChildProcess::Console::held_pipe}};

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

// A program at rest on `console` once what it printed has settled: its wake-ups and CPU over
// ten seconds (measure_idle_cpu). On a console that is read, what it printed before the rest
// ("printed_kB") and during it ("rest_printed_bytes", none for a program at rest); on a held
// one, the lines it was told were left out once the console took output again
// ("left_out_lines": lines left out mean that its queue was full, so bytes waited throughout
// the rest).
inline void measure_rest_on_console(benchmark::State& state, ChildProcess& program,
                                    ChildProcess::Console console) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::size_t printed = program.output().size();
  measure_idle_cpu(state, program.pid());
  if (console == ChildProcess::Console::read) {
    state.counters["printed_kB"] = static_cast<double>(printed) / 1024;
    state.counters["rest_printed_bytes"] = static_cast<double>(program.output().size() - printed);
  } else {
    state.counters["left_out_lines"] = left_out_after_release(program);
  }
}
