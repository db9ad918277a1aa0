/*
 * Checks how frameferry's command line is read, with one table row for each command line. A row's
 * words get a program name in front, go through read_frameferry_args, and the result is compared
 * field by field, the flags even where the line as a whole is invalid.
 */
#include "tools/frameferry/frameferry_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_printing.h"

namespace {

using case_printing::PrintTo;

// Shares its namespace with the using declaration above, which is how gtest finds PrintTo by the
// parameter's type.
struct ArgsCase {
  const char* name;
  std::vector<const char*> words;  // after the program name
  bool valid;
  bool trace;
  bool cs_com;
  bool has_kennwort;
  std::uint16_t kennwort;
};

// Unlike main's argv, this one has no null pointer at its end, so the reader has to go by the
// count. The words are string literals and outlive the vector.
FrameferryArgs read(const std::vector<const char*>& words) {
  std::vector<const char*> argv{"frameferry"};
  argv.insert(argv.end(), words.begin(), words.end());
  return read_frameferry_args(static_cast<int>(argv.size()), argv.data());
}

class FrameferryArgsTest : public testing::TestWithParam<ArgsCase> {};

TEST_P(FrameferryArgsTest, ReadsWordsFromTheEnd) {
  const ArgsCase& c = GetParam();
  const FrameferryArgs args = read(c.words);
  EXPECT_EQ(args.valid, c.valid);
  EXPECT_EQ(args.trace, c.trace);
  EXPECT_EQ(args.cs_com, c.cs_com);
  EXPECT_EQ(args.has_kennwort, c.has_kennwort);
  if (c.has_kennwort) {
    EXPECT_EQ(args.kennwort, c.kennwort);
  }
  // Only a valid line is sure to have two words to compare with; the row "Nothing" has none.
  if (c.valid) {
    EXPECT_EQ(args.can_device, c.words[0]);
    EXPECT_EQ(args.serial_device, c.words[1]);
  }
}

// Rows trace the reading from the end: "trace" is taken if it is last, then "cs_com", and two or
// three words must remain. The third is read as hex up to the first other character and cut to 16
// bits: "12345" gives 0x2345, "8000g7" gives 0x8000, and "Cs_com" gives 0x000C from its C alone.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, FrameferryArgsTest,
    testing::Values(
        ArgsCase{"TwoPorts", {"COM3", "COM4"}, true, false, false, false, 0},
        ArgsCase{
            "AllFive", {"COM3", "COM4", "4b02", "cs_com", "trace"}, true, true, true, true, 0x4B02},
        ArgsCase{"StdoutAndTrace", {"pts/3", "stdout", "trace"}, true, true, false, false, 0},
        ArgsCase{"CodeAndCsCom", {"a", "b", "1203", "cs_com"}, true, false, true, true, 0x1203},
        // cs_com is taken first, then "trace" is a third argument without a hex digit.
        ArgsCase{"TraceBeforeCsCom", {"a", "b", "trace", "cs_com"}, false, false, true, false, 0},
        ArgsCase{"ThirdNotHex", {"a", "b", "xyz"}, false, false, false, false, 0},
        ArgsCase{"FiveDigitsKeepLastFour", {"a", "b", "12345"}, true, false, false, true, 0x2345},
        ArgsCase{"LeadingDigitsOnly", {"a", "b", "8000g7"}, true, false, false, true, 0x8000},
        ArgsCase{"UpperCaseCode", {"a", "b", "ABCD"}, true, false, false, true, 0xABCD},
        ArgsCase{"WordsComparedWithCase", {"a", "b", "TRACE"}, false, false, false, false, 0},
        ArgsCase{"CapitalCsComIsACode", {"a", "b", "Cs_com"}, true, false, false, true, 0x000C},
        ArgsCase{"OneDevice", {"a"}, false, false, false, false, 0},
        ArgsCase{"Nothing", {}, false, false, false, false, 0},
        ArgsCase{"OnlyTrace", {"trace"}, false, true, false, false, 0},
        ArgsCase{"FourPlain", {"a", "b", "12", "34"}, false, false, false, false, 0}),
    CaseName());

}  // namespace
