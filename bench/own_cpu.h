#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>

// CPU time (user and system) that this process has used so far, in milliseconds.
inline double process_cpu_ms() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Calls `poll` in a loop for one second on a line where nothing comes; the counters
// "cpu_ms_per_s" and "polls_per_s" say what that costs.
template <class Poll>
void measure_idle_polls(benchmark::State& state, Poll poll) {
  const double cpu_start = process_cpu_ms();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::int64_t polls = 0;
  while (std::chrono::steady_clock::now() < end) {
    benchmark::DoNotOptimize(poll());
    ++polls;
  }
  state.counters["cpu_ms_per_s"] = process_cpu_ms() - cpu_start;
  state.counters["polls_per_s"] = static_cast<double>(polls);
}
