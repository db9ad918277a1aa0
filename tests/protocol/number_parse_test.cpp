/*
 * Checks the small parsers that read numbers out of text. parse_int64, parse_hex and
 * parse_hex_byte take a cursor by reference and move it past what they read, while
 * parse_number_length leaves the text pointer alone and returns the length instead. They differ on
 * failure: parse_int64 may already have passed a prefix, parse_hex has no failure result, and
 * parse_hex_byte changes nothing. Null text is covered for the first two and for
 * parse_number_length.
 */
#include "protocol/number_parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(NumberParseTest, HexDigitsOfEitherCase) {
  const char* lower = "0123456789abcdef";
  const char* upper = "0123456789ABCDEF";
  // Covers the negative codes as well, which a lookup by plain char would turn into a negative
  // array index where char is signed.
  for (int code = -128; code < 128; ++code) {
    const char c = static_cast<char>(code);
    int expected = -1;
    for (int v = 0; v < 16; ++v) {
      if (c == lower[v] || c == upper[v]) expected = v;
    }
    EXPECT_EQ(hex_digit_value(c), expected) << "character " << code;
    EXPECT_EQ(is_hex_digit(c), expected >= 0) << "character " << code;
  }
}

struct Int64Case {
  const char* text;
  bool ok;
  int64_t value;
  int consumed;  // characters the cursor moved; a prefix is passed even when no digit follows
};

TEST(NumberParseTest, ParseInt64) {
  // A hex number keeps its low 32 bits and is then read as signed, so 0xFFFFFFFF is -1. Only a
  // small x makes a prefix: 0X1F is a decimal 0 that stops at the X. A minus goes with decimal
  // digits only, so -$1 fails behind the minus. The last row is 10^20 - 1 less five times 2^64.
  const Int64Case cases[] = {
      {"0x1F,", true, 31, 4},
      {"$ff", true, 255, 3},
      {"-12", true, -12, 3},
      {"0X1F", true, 0, 1},
      {"-", false, 0, 1},
      {"0x", false, 0, 2},
      {"0x,", false, 0, 2},
      {"$", false, 0, 1},
      {" 1", false, 0, 0},
      {"+1", false, 0, 0},
      {"", false, 0, 0},
      {"0xFFFFFFFF", true, -1, 10},
      {"$80000000", true, std::numeric_limits<int32_t>::min(), 9},
      {"0x123456789", true, 0x23456789, 11},  // nine digits keep the last eight
      {"12345678901", true, 12345678901, 11},
      {"-0", true, 0, 2},
      {"007x", true, 7, 3},
      {"-$1", false, 0, 1},
      {"9223372036854775807", true, std::numeric_limits<int64_t>::max(), 19},
      {"-9223372036854775808", true, std::numeric_limits<int64_t>::min(), 20},
      // Longer runs wrap modulo 2^64 instead of overflowing.
      {"9223372036854775808", true, std::numeric_limits<int64_t>::min(), 19},
      {"99999999999999999999", true, 7766279631452241919, 20},
  };
  for (const Int64Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* cursor = c.text;
    int64_t value = 0;
    ASSERT_EQ(parse_int64(cursor, value), c.ok);
    EXPECT_EQ(cursor - c.text, c.consumed);
    int64_t again = 0;
    if (!c.ok) {
      // The length is 0 on failure even where the cursor has moved: 0x gives 2 consumed characters
      // above but length 0 here.
      EXPECT_EQ(parse_number_length(again, c.text), 0);
      continue;
    }
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(parse_number_length(again, c.text), c.consumed);
    EXPECT_EQ(again, c.value);
  }
  const char* null_cursor = nullptr;
  int64_t value = 0;
  EXPECT_FALSE(parse_int64(null_cursor, value));
}

TEST(NumberParseTest, ParseNumberLength) {
  int64_t value = 0;
  EXPECT_EQ(parse_number_length(value, "0x12}"), 4);
  EXPECT_EQ(value, 0x12);
  EXPECT_EQ(parse_number_length(value, "}"), 0);
  EXPECT_EQ(parse_number_length(value, nullptr), 0);
  EXPECT_EQ(parse_number_length(value, "0x}"), 0);
}

// An empty run gives 0 without moving the cursor, so a caller can tell it from a written 0 only by
// comparing the cursor before and after.
TEST(NumberParseTest, ParseHexReadsDigitsWhileThereAreAny) {
  const struct {
    const char* text;
    uint32_t value;
    int consumed;
  } cases[] = {
      {"1aF,", 0x1AF, 3},          {"", 0, 0}, {"g1", 0, 0}, {"123456789", 0x23456789, 9},
      {"FFFFFFFF", 0xFFFFFFFF, 8},
  };
  for (const auto& c : cases) {
    const char* cursor = c.text;
    EXPECT_EQ(parse_hex(cursor), c.value) << c.text;
    EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
  }
  const char* null_cursor = nullptr;
  EXPECT_EQ(parse_hex(null_cursor), 0u);
}

TEST(NumberParseTest, ParseHexByteTakesExactlyTwoDigits) {
  const struct {
    const char* text;
    bool ok;
    uint8_t byte;
  } cases[] = {
      {"7F", true, 0x7F}, {"a0b", true, 0xA0}, {"7 ", false, 0}, {"7", false, 0},
      {"", false, 0},     {"G0", false, 0},    {"0g", false, 0}, {" 7F", false, 0},
  };
  for (const auto& c : cases) {
    // An exact-size copy: a read past the terminator shows under AddressSanitizer.
    std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
    const char* cursor = text.data();
    // A filler that no case expects as its result, so the last check shows whether a failed parse
    // wrote to the byte.
    uint8_t byte = 0xEE;
    EXPECT_EQ(parse_hex_byte(cursor, byte), c.ok) << c.text;
    EXPECT_EQ(cursor - text.data(), c.ok ? 2 : 0) << c.text;
    EXPECT_EQ(byte, c.ok ? c.byte : 0xEE) << c.text;
  }
}

}  // namespace
