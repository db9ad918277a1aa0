/*
 * Checks the conversion between CAN frames and their text lines in both directions, and the
 * bounded text copy beside it. Frames carry their flags in the id: bit 31 marks an extended id (T
 * or R), bit 30 a remote frame (r or R). Buffers are filled with '#' or cut to exact size, so that
 * access beyond the permitted length shows.
 */
#include "protocol/slcan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Format(const KCanFrame& frame) {
  char text[64];
  std::memset(text, '#', sizeof text);
  EXPECT_TRUE(slcan_format(text, frame));
  // The first byte beyond the permitted size must still hold the filler.
  EXPECT_EQ(text[slcan_text_size], '#');
  return text;
}

struct ParseCase {
  const char* text;
  uint32_t id;
  std::vector<uint8_t> data;
  const char* written_back;
};

TEST(SlcanTest, ParsesFrameLines) {
  // Text after the announced data is ignored, be it "ZZ" or a carriage return. T3FFFFFFF is
  // accepted with bit 29 set, giving 0xBFFFFFFF, but is written back with 29 bits as T1FFFFFFF.
  const ParseCase cases[] = {
      {"t1807D200FA000C00D7",
       0x180,
       {0xD2, 0x00, 0xFA, 0x00, 0x0C, 0x00, 0xD7},
       "t1807D200FA000C00D7"},
      {"t1a02ab01", 0x1A0, {0xAB, 0x01}, "t1A02AB01"},
      {"r1800", 0x40000180, {}, "r1800"},
      {"T1C0000000", 0x9C000000, {}, "T1C0000000"},
      {"T3FFFFFFF0", 0xBFFFFFFF, {}, "T1FFFFFFF0"},
      {"t1801AAZZ", 0x180, {0xAA}, "t1801AA"},
      {"t7FF0", 0x7FF, {}, "t7FF0"},
      {"R00000001228ff", 0xC0000001, {0x28, 0xFF}, "R00000001228FF"},
      {"t00081122334455667788",
       0x000,
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
       "t00081122334455667788"},
      {"r6802AABB\r", 0x40000680, {0xAA, 0xBB}, "r6802AABB"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    KCanFrame frame;
    // A stale count, to show that parsing resets it.
    frame.counter = 99;
    ASSERT_TRUE(slcan_parse(c.text, frame));
    EXPECT_EQ(frame.id, c.id);
    EXPECT_EQ(frame.counter, 0u);
    EXPECT_EQ(std::vector<uint8_t>(frame.data, frame.data + frame.len), c.data);
    EXPECT_EQ(Format(frame), c.written_back);
  }
}

TEST(SlcanTest, RejectsTextThatIsNoFrameLine) {
  // A length of 9 with its nine bytes there: taken, the ninth would land past the data.
  const char* len9_t = "t1239112233445566778899";
  const char* len9_T = "T000000019112233445566778899";
  // Among these are ids too large for their form: t800 exceeds 0x7FF, and T40000000 would reach
  // into the remote flag.
  const char* texts[] = {
      "t8000",  "T400000000", "t1809",    "t18",       "t1802AA",    "x1800", "",
      "t",      "t1",         "T1234567", "T12345678", "t180",       "t18G0", "tG800",
      "t1802A", "t180-",      " t1800",   "z",         "T1234567G0", len9_t,  len9_T,
  };
  for (const char* text : texts) {
    KCanFrame frame;
    EXPECT_FALSE(slcan_parse(text, frame)) << '"' << text << '"';
  }
  KCanFrame frame;
  EXPECT_FALSE(slcan_parse(nullptr, frame));
}

TEST(SlcanTest, ReadsNothingPastTheTerminator) {
  // Each prefix of a valid line is copied into a buffer of exactly its size, so
  // a read past the terminator shows under AddressSanitizer.
  const std::string line = "T1C00000081122334455667788";
  // Stops one short of the full line, so each prefix lacks at least one digit and must be refused.
  for (size_t n = 0; n < line.size(); ++n) {
    std::vector<char> text(line.begin(), line.begin() + static_cast<long>(n));
    text.push_back('\0');
    KCanFrame frame;
    EXPECT_FALSE(slcan_parse(text.data(), frame)) << n;
  }
}

TEST(SlcanTest, FormatsFrames) {
  struct Case {
    uint32_t id;
    int len;
    const char* text;
  };
  // 0x1234 & 0x7FF is 0x234, hence t234.
  const Case cases[] = {
      {0x9C000000, 0, "T1C0000000"}, {0xFFFFFFFF, 0, "R1FFFFFFF0"},
      {0x00001234, 2, "t2342AABB"},  // a standard id keeps 11 bits
      {0x40000000, 1, "r0001AA"},    {0x80000001, 8, "T000000018AABBCCDDEEFF0081"},
  };
  for (const Case& c : cases) {
    KCanFrame frame;
    frame.id = c.id;
    frame.len = c.len;
    const uint8_t bytes[8] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x81};
    std::memcpy(frame.data, bytes, 8);
    EXPECT_EQ(Format(frame), c.text);
  }
}

TEST(SlcanTest, FormatOfABadLengthStaysInsideTheBuffer) {
  KCanFrame frame;
  // An extended id makes the longer line, which leaves the least room for a bad length.
  frame.id = 0x9FFFFFFF;
  for (int len : {9, 15, 16, 1000, -1}) {
    frame.len = len;
    std::string text = Format(frame);
    EXPECT_LE(text.size(), static_cast<size_t>(slcan_text_size - 1)) << len;
  }
}

TEST(SlcanTest, CopyText31KeepsAtMostThirtyOneCharacters) {
  char destination[40];
  const std::string forty(40, 'x');
  const struct {
    const char* source;
    std::string expected;
  } cases[] = {
      {forty.c_str(), std::string(31, 'x')},
      {nullptr, ""},
      {"", ""},
      {"t1800", "t1800"},
  };
  for (const auto& c : cases) {
    std::memset(destination, '#', sizeof destination);
    EXPECT_EQ(copy_text31(destination, c.source), destination);
    EXPECT_EQ(std::string(destination), c.expected);
    // 31 characters and the terminator fill bytes 0 to 31, so byte 32 must be untouched.
    EXPECT_EQ(destination[32], '#');
  }
}

}  // namespace
