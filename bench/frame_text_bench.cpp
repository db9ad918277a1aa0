/*
 * Times the conversions between a CAN frame and its text: parsing and writing the SLCAN form, and
 * Format with and without the time fields set. The frames are built before the timed loops, so
 * only the conversion is measured.
 */
#include <benchmark/benchmark.h>

#include "protocol/kcan_frame.h"
#include "protocol/slcan.h"

namespace {

// The same frame that BM_SlcanParse reads as text: "t", id 180, length 7, then the bytes D2 00 FA
// 00 0C 00 D7 as 14 hex digits.
KCanFrame AnswerFrame() {
  KCanFrame frame;
  frame.id = 0x180;
  frame.len = 7;
  const uint8_t bytes[7] = {0xD2, 0x00, 0xFA, 0x00, 0x0C, 0x00, 0xD7};
  for (int i = 0; i < 7; ++i) frame.data[i] = bytes[i];
  return frame;
}

void BM_SlcanParse(benchmark::State& state) {
  KCanFrame frame;
  for (auto _ : state) {
    bool ok = slcan_parse("t1807D200FA000C00D7", frame);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_SlcanParse);

void BM_SlcanFormat(benchmark::State& state) {
  const KCanFrame frame = AnswerFrame();
  char text[slcan_text_size];
  for (auto _ : state) {
    slcan_format(text, frame);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_SlcanFormat);

void BM_FormatWithoutTime(benchmark::State& state) {
  const KCanFrame frame = AnswerFrame();
  char text[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame.Format(text, sizeof text));
  }
}
BENCHMARK(BM_FormatWithoutTime);

void BM_FormatWithTime(benchmark::State& state) {
  KCanFrame frame = AnswerFrame();
  frame.counter = 12;
  frame.day = 8825;
  // As a time of day this is 12:34:56.789: 45296 s is 12 h, 34 min and 56 s.
  frame.ms = 45296789;
  char text[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame.Format(text, sizeof text));
  }
}
BENCHMARK(BM_FormatWithTime);

}  // namespace
