/*
 * Times two steps on their own: building the Elster index, and turning ready-made frames into
 * text, cycling through six frames so that one run mixes the value types.
 */
#include <benchmark/benchmark.h>

#include "protocol/elster_table.h"

namespace {

void BM_BuildElsterIndex(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(build_elster_index());
    // Makes the compiler treat memory as read and written here, so the build's stores can't be
    // optimised away.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildElsterIndex);

// One frame per value type: the lookup plus the value text.
void BM_FormatElsterFrame(benchmark::State& state) {
  const uint16_t indexes[] = {0x0002, 0x000b, 0x0009, 0x0112, 0x0001, 0x1389};
  KCanFrame frames[6];
  for (int i = 0; i < 6; ++i) {
    frames[i].InitElsterRead(0x680, 0x180, indexes[i]);
    // Gives the frames the values 0x0203 to 0x0208 in order.
    frames[i].SetElsterValue(static_cast<uint16_t>(0x0203 + i));
  }
  char text[elster_frame_text_size];
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_elster_frame(frames[next], text, sizeof text));
    benchmark::DoNotOptimize(text);
    next = (next + 1) % 6;
  }
}
BENCHMARK(BM_FormatElsterFrame);

}  // namespace
