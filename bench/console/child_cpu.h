#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/process_threads.h"

// Time the threads of process `pid` ran on a processor so far, in milliseconds, from the
// scheduler's nanosecond count (finer than the tick-sampled CPU time of a mostly idle process).
inline double child_run_ms(pid_t pid) {
  const unsigned long long ns =
      sum_over_threads(pid, false, "schedstat", [](std::ifstream& schedstat) {
        unsigned long long run_ns = 0;
        schedstat >> run_ns;
        return run_ns;
      });
  return static_cast<double>(ns) / 1e6;
}

// What process `pid` costs while it idles for ten seconds: the wall time becomes the
// iteration's time; the counters are CPU milliseconds per second ("cpu_ms_per_s", from the
// scheduler's run time), the share of one core ("core_percent"), and voluntary context
// switches per second of all threads ("wakeups_per_s") and of the main thread alone
// ("main_wakeups_per_s").
inline void measure_idle_cpu(benchmark::State& state, pid_t pid) {
  using Clock = std::chrono::steady_clock;
  const double run_before = child_run_ms(pid);
  const unsigned long long switches_before = voluntary_switches(pid);
  const unsigned long long main_before = voluntary_switches(pid, true);
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu_ms = child_run_ms(pid) - run_before;
  const auto switches = static_cast<double>(voluntary_switches(pid) - switches_before);
  const auto main = static_cast<double>(voluntary_switches(pid, true) - main_before);
  state.SetIterationTime(seconds);
  state.counters["cpu_ms_per_s"] = cpu_ms / seconds;
  state.counters["core_percent"] = cpu_ms / seconds / 10.0;
  state.counters["wakeups_per_s"] = switches / seconds;
  state.counters["main_wakeups_per_s"] = main / seconds;
}
