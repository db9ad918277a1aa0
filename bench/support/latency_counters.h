#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Reports the median and the slowest of a benchmark's latencies as its counters
// `<prefix>median_us` and `<prefix>max_us`.
inline void report_median_and_max(benchmark::State& state, std::vector<double> latencies_us,
                                  const std::string& prefix = "") {
  if (latencies_us.empty()) return;
  std::sort(latencies_us.begin(), latencies_us.end());
  state.counters[prefix + "median_us"] = latencies_us[latencies_us.size() / 2];
  state.counters[prefix + "max_us"] = latencies_us.back();
}

// The same with the 90th percentile as `<prefix>p90_us` beside them.
inline void report_median_p90_and_max(benchmark::State& state, std::vector<double> latencies_us,
                                      const std::string& prefix = "") {
  if (latencies_us.empty()) return;
  std::sort(latencies_us.begin(), latencies_us.end());
  state.counters[prefix + "p90_us"] = latencies_us[latencies_us.size() * 9 / 10];
  report_median_and_max(state, std::move(latencies_us), prefix);
}
