#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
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
