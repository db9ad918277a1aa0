#include "platform/serial_mark_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Raw = std::vector<std::uint8_t>;

// What a reader gets, in order: a byte as its value, a break as "B", a character error as "E".
std::string take_all(SerialMarkDecoder& decoder) {
  std::string taken;
  for (;;) {
    switch (decoder.TakeMark()) {
      case SerialMarkDecoder::Mark::line_break:
        taken += "B ";
        continue;
      case SerialMarkDecoder::Mark::character_error:
        taken += "E ";
        continue;
      case SerialMarkDecoder::Mark::none:
        break;
    }
    // Two at a time, so that a take that stops short of a mark shows.
    std::uint8_t bytes[2];
    const int count = decoder.TakeBytes(bytes, sizeof bytes);
    if (count == 0) return taken;
    for (int i = 0; i < count; ++i) taken += std::to_string(bytes[i]) + " ";
  }
}

struct DecodeCase {
  const char* name;
  std::vector<Raw> reads;  // what each read of the line gave
  std::string taken;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class SerialMarkDecoderTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(SerialMarkDecoderTest, GivesBytesAndMarksInTheirOrder) {
  SerialMarkDecoder decoder;
  std::string taken;
  for (const Raw& read : GetParam().reads) {
    decoder.Feed(read.data(), static_cast<int>(read.size()));
    taken += take_all(decoder);
  }
  EXPECT_EQ(taken, GetParam().taken);
  EXPECT_TRUE(decoder.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Reads, SerialMarkDecoderTest,
    testing::Values(
        DecodeCase{"doubled_ff", {{0x41, 0xFF, 0xFF, 0x42}}, "65 255 66 "},
        DecodeCase{"break_between_bytes", {{0x41, 0xFF, 0x00, 0x00, 0x42}}, "65 B 66 "},
        DecodeCase{"character_error_then_its_byte", {{0xFF, 0x00, 0x55}}, "E 85 "},
        DecodeCase{"character_error_on_ff", {{0xFF, 0x00, 0xFF, 0x41}}, "E 255 65 "},
        DecodeCase{"plain_bytes", {{0x00, 0x0D, 0x7F, 0xFE}}, "0 13 127 254 "},
        DecodeCase{"several_marks_in_one_read",
                   {{0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x41, 0xFF, 0x00, 0x7E, 0xFF, 0xFF}},
                   "B B 65 E 126 255 "},
        DecodeCase{"ff_cut_from_its_double", {{0x41, 0xFF}, {0xFF, 0x42}}, "65 255 66 "},
        DecodeCase{"break_cut_after_ff", {{0x41, 0xFF}, {0x00, 0x00, 0x42}}, "65 B 66 "},
        DecodeCase{"break_cut_in_three", {{0xFF}, {0x00}, {0x00}}, "B "},
        DecodeCase{"character_error_cut_before_its_byte", {{0xFF, 0x00}, {0x55}}, "E 85 "},
        // Not a marked sequence: both bytes as they came.
        DecodeCase{"ff_before_another_byte", {{0xFF, 0x41}}, "255 65 "}));

// A reader is given the bytes before a mark first, then the mark, then what follows; an
// unfinished sequence holds nothing back that came before it.
TEST(SerialMarkDecoder, MarkWaitsBehindTheBytesBeforeIt) {
  SerialMarkDecoder decoder;
  const Raw raw = {0x41, 0x42, 0xFF, 0x00, 0x00, 0x43, 0xFF};
  decoder.Feed(raw.data(), static_cast<int>(raw.size()));
  EXPECT_EQ(decoder.TakeMark(), SerialMarkDecoder::Mark::none);
  EXPECT_EQ(decoder.BytesBeforeMark(), 2);
  std::uint8_t bytes[8];
  EXPECT_EQ(decoder.TakeBytes(bytes, sizeof bytes), 2);
  EXPECT_EQ(decoder.BytesBeforeMark(), 0);
  EXPECT_EQ(decoder.TakeMark(), SerialMarkDecoder::Mark::line_break);
  EXPECT_EQ(decoder.TakeMark(), SerialMarkDecoder::Mark::none);
  EXPECT_EQ(decoder.BytesBeforeMark(), 1);
  EXPECT_EQ(decoder.TakeBytes(bytes, sizeof bytes), 1);
  EXPECT_EQ(bytes[0], 0x43);
  EXPECT_TRUE(decoder.Empty()) << "the cut 0xFF is no byte yet";
  decoder.Reset();
  const Raw next = {0x00, 0x00, 0x41};
  decoder.Feed(next.data(), static_cast<int>(next.size()));
  EXPECT_EQ(take_all(decoder), "0 0 65 ") << "the reset dropped the cut 0xFF";
}

}  // namespace
