#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

// CPU time (user and system) that process `pid` has used so far, in milliseconds.
inline double child_cpu_ms(pid_t pid) {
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

// The CPU that process `pid` uses while it idles for ten seconds: the wall time becomes the
// iteration's time, the CPU milliseconds per second its counter "cpu_ms_per_s".
inline void measure_idle_cpu(benchmark::State& state, pid_t pid) {
  using Clock = std::chrono::steady_clock;
  const double cpu_before = child_cpu_ms(pid);
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu_ms = child_cpu_ms(pid) - cpu_before;
  state.SetIterationTime(seconds);
  state.counters["cpu_ms_per_s"] = cpu_ms / seconds;
}
