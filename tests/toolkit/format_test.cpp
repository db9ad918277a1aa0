/*
 * Holds text conversion to fixed results: Format turns patterns and typed arguments into text,
 * StrToInt turns text into a number, and Trim and RangeCheck are tried at their limits. The larger
 * tests run a table of cases and print the case that failed. Input that doesn't fit must throw,
 * and for some errors the text is compared as well.
 */
#include "toolkit/format.h"

#include <gtest/gtest.h>

#include <clocale>

#include "toolkit/exceptions.h"
#include "toolkit/text_utils.h"

namespace {

struct FormatCase {
  const char* format;
  FormatArg arg;
  const char* expected;
};

// Floats are formatted with the decimal point of the C locale in these tests.
class FormatTest : public testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_NUMERIC, "C"); }
};

TEST_F(FormatTest, ConversionsFollowTheToolkitsConventions) {
  // Precision pads integers with zeros, so 13 under %2.2x is 0D, and cuts strings. %g keeps 15
  // significant digits: 1234567890123456 has 16, so it is rounded and gets an exponent. 2.25 is
  // exact in binary, a true tie, and %.1f takes it to the even digit, 2.2.
  const FormatCase cases[] = {
      {"%2.2x", 13, "0D"},
      {"<err 0x%x:", 0x1a, "<err 0x1A:"},
      {"%x", -1, "FFFFFFFF"},
      {"%4.4x", 0xabc, "0ABC"},
      {"%8.8p", reinterpret_cast<const void*>(0x1234abcd), "1234ABCD"},
      {"%8.8p", static_cast<const void*>(nullptr), "00000000"},
      {"%3.3d", 7, "007"},
      {"%d", -5, "-5"},
      {"%5d|", 42, "   42|"},
      {"%-5d|", 42, "42   |"},
      {"%2.2d:", 3, "03:"},
      {"%u", -1, "4294967295"},
      {"%s", "abc", "abc"},
      {"%.2s", "abc", "ab"},
      {"%s", 'x', "x"},
      {"100%% %d", 1, "100% 1"},
      {"%g", 0.5, "0.5"},
      {"%g", 1.0 / 3, "0.333333333333333"},
      {"%g", 2.0 / 3, "0.666666666666667"},
      {"%g", 0.0, "0"},
      {"%g", -2.5, "-2.5"},
      {"%g", 100.0, "100"},
      {"%g", 123456789012345.0, "123456789012345"},
      {"%g", 1234567890123456.0, "1.23456789012346E15"},
      {"%g", 1e20, "1E20"},
      {"%g", 0.00001, "0.00001"},
      {"%g", 0.0000015, "1.5E-6"},
      {"%e", 1000.0, "1.00000000000000E+003"},
      {"%f", 2.5, "2.50"},
      {"%.1f", 2.25, "2.2"},
      {"%n", 1234567.5, "1,234,567.50"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Format(c.format, {c.arg}), c.expected) << c.format;
  }
}

TEST_F(FormatTest, SeveralArgumentsIndexesAndStars) {
  EXPECT_EQ(Format(" <open %d / COM%d>", {2400, 3}), " <open 2400 / COM3>");
  EXPECT_EQ(Format("%1:s %0:s", {"a", "b"}), "b a");
  // The stars take 5 as width and 3 as precision, then 7 is the value: 007, padded to five places.
  EXPECT_EQ(Format("%*.*d", {5, 3, 7}), "  007");
  EXPECT_EQ(Format("plain", {}), "plain");
}

TEST_F(FormatTest, ArgumentsThatDoNotFitRaiseTheConversionError) {
  // An integer is not converted to suit its letter: 7 becomes neither the text 7 nor the float
  // 7.0.
  EXPECT_THROW(Format("%d", {1.5}), EConvertError);
  EXPECT_THROW(Format("%x", {"a"}), EConvertError);
  EXPECT_THROW(Format("%s", {7}), EConvertError);
  EXPECT_THROW(Format("%g", {7}), EConvertError);
  EXPECT_THROW(Format("%p", {7}), EConvertError);
  EXPECT_THROW(Format("%d %d", {7}), EConvertError);
  EXPECT_THROW(Format("%q", {7}), EConvertError);
  EXPECT_THROW(Format("%", {7}), EConvertError);
  try {
    Format("%d", {"x"});
    FAIL();
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "Format '%d' invalid or incompatible with argument");
  }
}

struct IntCase {
  const char* text;
  int value;
};

TEST(StrToInt, DecimalAndDollarHexadecimal) {
  // A dollar number is a 32-bit pattern, so $FFFFFFFF is -1. The lowest int is written as a
  // difference because 2147483648 by itself is no int.
  const IntCase cases[] = {
      {"13", 13},
      {"$0d", 13},
      {"$FF", 255},
      {"$1FF", 511},
      {"  42", 42},
      {"-7", -7},
      {"+7", 7},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$FFFFFFFF", -1},
      {"$7fffffff", 2147483647},
  };
  for (const IntCase& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(StrToInt, AnythingElseRaisesTheConversionError) {
  // Blanks may lead but not follow, a sign can't come after the dollar, and hexadecimal needs the
  // dollar: 0d and 0x1 fail.
  const char* bad[] = {"",   "$",  "0d", "1a",  "-",          "$-1",        "$100000000",
                       "1 ", "1,", "x1", "0x1", "2147483648", "-2147483649"};
  for (const char* text : bad) EXPECT_THROW(StrToInt(text), EConvertError) << text;
  try {
    StrToInt("0d");
    FAIL();
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'0d' is not a valid integer value");
  }
}

TEST(Trim, DropsBlanksAndControlCharactersAtBothEnds) {
  EXPECT_EQ(Trim("  $0d $00 \t\r\n"), "$0d $00");
  EXPECT_EQ(Trim("\x01\x1f x \x7f"), "x \x7f");
  EXPECT_EQ(Trim(" \t "), "");
  // Bytes from 0x80 up are text; compared as signed chars they would be negative, count as below a
  // blank and be cut off.
  EXPECT_EQ(Trim("gr\xc3\xbc\xc3\x9f"), "gr\xc3\xbc\xc3\x9f");
}

TEST(RangeCheck, RaisesOutsideTheRange) {
  EXPECT_NO_THROW(RangeCheck(0, 0, 255));
  EXPECT_NO_THROW(RangeCheck(255, 0, 255));
  EXPECT_THROW(RangeCheck(256, 0, 255), ERangeError);
  EXPECT_THROW(RangeCheck(-1, 0, 255), ERangeError);
  EXPECT_STREQ(ERangeError().what(), "Range check error");
}

}  // namespace
