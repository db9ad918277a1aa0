/*
 * Times saving the scan table to a file, loading it back, and answering a simulated read from it.
 * The table, its count and its index are globals shared by the benchmarks, so each one first
 * selects the built-in table and rebuilds the index, whatever ran before.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "protocol/cs_telegram.h"
#include "protocol/kcan_frame.h"
#include "protocol/scan_table.h"
#include "tests/support/temp_dir.h"

namespace {

// The index holds positions in the current table, so it has to be rebuilt after the pointer and
// the count are set, not before.
void UseBuiltinTable() {
  scan_data_table = scan_data_builtin;
  scan_data_count = scan_data_builtin_count;
  build_scan_index();
}

void BM_SaveBuiltinScanTable(benchmark::State& state) {
  UseBuiltinTable();
  TempDir dir;
  const std::string file = dir.File("scan_data.inc");
  for (auto _ : state) {
    if (!save_scan_table(file.c_str())) state.SkipWithError("save failed");
  }
  // Each iteration writes the whole file, so the bytes processed are its final size times the
  // iterations.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_SaveBuiltinScanTable)->Unit(benchmark::kMillisecond);

void BM_LoadSavedScanTable(benchmark::State& state) {
  UseBuiltinTable();
  TempDir dir;
  const std::string file = dir.File("scan_data.inc");
  if (!save_scan_table(file.c_str())) state.SkipWithError("save failed");
  for (auto _ : state) {
    if (!load_scan_table(file.c_str())) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(file)));
  // Leaves the globals on the built-in table again after the loads.
  UseBuiltinTable();
}
BENCHMARK(BM_LoadSavedScanTable)->Unit(benchmark::kMillisecond);

// A read of 0x303, the largest group: its last index (range 0) or an index
// it lacks (range 1), so the whole run is searched either way.
void BM_SimulateReadOnLargestGroup(benchmark::State& state) {
  UseBuiltinTable();
  const scan_bucket& bucket = scan_index[can_id_hash(0x303)];
  // A bucket is a run of neighbouring entries: with first 100 and count 5, the last one is entry
  // 104.
  const uint16_t last = scan_data_table[bucket.first + bucket.count - 1].index;
  const uint16_t index = state.range(0) == 0 ? last : 0xFFFF;
  KCanFrame request;
  request.InitElsterRead(0x680, 0x303, index);
  request.len = 7;
  uint8_t telegram[12];
  uint8_t answer[12];
  frame_to_cs(request, telegram);
  for (auto _ : state) {
    benchmark::DoNotOptimize(simulate_cs_request(telegram, answer));
    benchmark::DoNotOptimize(answer);
  }
  // Decodes the last answer, outside the timed loop, so that the label follows from the reply
  // itself: the value 0x8000 stands for an index the table lacks.
  KCanFrame reply;
  cs_to_frame(answer, reply);
  state.SetLabel(reply.GetElsterValue() == 0x8000 ? "missing index" : "index near the end");
}
BENCHMARK(BM_SimulateReadOnLargestGroup)->Arg(0)->Arg(1);

}  // namespace
