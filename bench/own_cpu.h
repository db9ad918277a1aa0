#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "comm/kcan_driver.h"
#include "platform/wait_clock.h"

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

// The same for a reader that waits for input on a line where nothing comes: `wake`, which
// ends the reader's waits, is signalled after one second.
template <class Poll>
void measure_idle_waits(benchmark::State& state, WakeEvent& wake, Poll poll) {
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    wake.Signal();
  });
  const double cpu_start = process_cpu_ms();
  std::int64_t polls = 0;
  while (!system_wait_clock().Readable(wake.fd())) {
    benchmark::DoNotOptimize(poll());
    ++polls;
  }
  waker.join();
  state.counters["cpu_ms_per_s"] = process_cpu_ms() - cpu_start;
  state.counters["polls_per_s"] = static_cast<double>(polls);
}

// Argument 0: a caller that polls (the driver pauses 1 ms a call); 1: the receive thread's
// way, waiting for input.
template <class Driver, class Poll>
void measure_idle_driver(benchmark::State& state, Driver& driver, Poll poll) {
  WakeEvent wake;
  if (state.range(0) != 0) driver.SetIdleMode(KCanDriver::IdleMode::wait, wake.fd());
  for (auto _ : state) {
    if (state.range(0) != 0) {
      measure_idle_waits(state, wake, poll);
    } else {
      measure_idle_polls(state, poll);
    }
  }
}
