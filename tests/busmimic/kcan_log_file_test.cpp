/*
 * Checks how a text log of CAN frames turns into KCanFrame records, from the small scanners up to
 * loading a file. The date, number and blank helpers are tested alone, then ParseLogLine for a
 * single line, then ParseFrames for cutting a buffer into lines, and last LoadFromFile with its
 * printed report. Several tests preset outputs with marker values, so that a field left untouched
 * can be told from one that was reset. Frames keep their file order, even when their times run
 * backwards.
 */
#include "tools/busmimic/kcan_log_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/kcan_frame_log.h"
#include "tests/support/can_frames.h"
#include "tests/support/scan_table_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Day numbers of dates in the examples.
constexpr std::uint32_t day_2024_02_29 = 8825;
// 12 * 3600000 + 34 * 60000 + 56 * 1000 + 789, counted from midnight.
constexpr std::uint32_t ms_12_34_56_789 = 45296789;

// Day 0 is 1.1.2000, and the years 2000 to 2100 are accepted. 2100 counts as a leap year, unlike
// in the Gregorian calendar: 100 * 365 days + 25 leap days + 31 + 28 gives 36584 for 29.2.2100.
TEST(DateToDay, DaysSince2000) {
  struct Case {
    int year, month, day;
    bool ok;
    std::uint32_t out;
  };
  const Case cases[] = {
      {2000, 1, 1, true, 0},      {2000, 12, 31, true, 365},   {2001, 1, 1, true, 366},
      {2024, 2, 29, true, 8825},  {2024, 3, 1, true, 8826},    {2023, 3, 1, true, 8460},
      {2100, 2, 29, true, 36584}, {2100, 12, 31, true, 36890}, {2016, 2, 30, false, 0},
      {2015, 2, 29, false, 0},    {2024, 4, 31, false, 0},     {2024, 13, 1, false, 0},
      {2024, 0, 1, false, 0},     {2024, 1, 0, false, 0},      {1999, 12, 31, false, 0},
      {2101, 1, 1, false, 0},     {2024, 1, 32, false, 0},     {-2024, 1, 1, false, 0},
  };
  for (const Case& c : cases) {
    // 77 is a marker: a rejected date must leave the output as it was.
    std::uint32_t out = 77;
    EXPECT_EQ(date_to_day(c.year, c.month, c.day, out), c.ok)
        << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(out, c.ok ? c.out : 77u) << c.year << "-" << c.month << "-" << c.day;
  }
}

// The number is read as a signed 64-bit value that must then fit 32 unsigned bits. That is why
// 0xffffffff, which arrives as -1, is refused while decimal 4294967295 passes.
TEST(ParseUint32, ThirtyTwoBitUnsignedOnly) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t value;
    // Counted on failure too: the cursor moves past a number that is out of range, 10 characters
    // for 4294967296, but stays put when no number starts there, as with "x".
    int consumed;
  };
  const Case cases[] = {
      {"12 x", true, 12, 2},        {"4294967295", true, 4294967295u, 10},
      {"4294967296", false, 0, 10}, {"-1", false, 0, 2},
      {"0x1f]", true, 31, 4},       {"0xffffffff", false, 0, 10},  // sign-extended by parse_int64
      {"x", false, 0, 0},           {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    const char* cursor = c.text;
    std::uint32_t value = 99;
    EXPECT_EQ(parse_uint32(cursor, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 99u) << c.text;
    EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
  }
}

// The result says whether the cursor moved, so a second call at the same place returns false. A
// tab is not a blank here; ParseFrames treats it as the end of a line.
TEST(SkipBlanks, SpacesAndBackspaces) {
  const char* text = " \b  7";
  const char* cursor = text;
  EXPECT_TRUE(skip_blanks(cursor));
  EXPECT_EQ(*cursor, '7');
  EXPECT_FALSE(skip_blanks(cursor));
  EXPECT_EQ(*cursor, '7');
  const char* tab = "\t7";
  cursor = tab;
  EXPECT_FALSE(skip_blanks(cursor));
  EXPECT_EQ(cursor, tab);
}

struct LineCase {
  const char* name;
  const char* line;
  bool ok;
  // For failing lines only counter and id of these are compared; they show how far parsing got
  // before it stopped.
  std::uint32_t counter, day, ms, id;
  int len;
  std::vector<std::uint8_t> data;
};

// Fields are taken from left to right, and a broken one ends the parse with false. Some faults are
// tolerated: an impossible date gives day 0, and missing or unreadable data bytes become 0. The id
// is stored before its upper limit is checked, so 781 fails with 0x781 already in the frame. The
// short dump form fails because its 180 is read as the counter, and 00 then stands where the date
// should be.
TEST(ParseLogLine, FieldsOfTheDumpLine) {
  const LineCase cases[] = {
      {"dump line as written",
       " 12  29.2.2024 12:34:56.789       180 00 [7] d2 00 fa 00 0c 00 d7     .......",
       true,
       12,
       day_2024_02_29,
       ms_12_34_56_789,
       0x180,
       7,
       {0xd2, 0, 0xfa, 0, 0x0c, 0, 0xd7}},
      {"colon before the milliseconds",
       "1234 1.1.2000 00:00:01:002 680 00 [5] 31 00 0b 00 01",
       true,
       1234,
       0,
       1002,
       0x680,
       5,
       {0x31, 0, 0x0b, 0, 1}},
      {"backspaces and no flags",
       "\b7\b1.1.2001\b0:0:0.5\b701[5]1 2 3 4 5",
       true,
       7,
       366,
       5,
       0x701,
       5,
       {1, 2, 3, 4, 5}},
      {"invalid date keeps the line",
       "3 30.2.2016 10:00:00.000 180 00 [5] 01 02 03 04 05",
       true,
       3,
       0,
       36000000,
       0x180,
       5,
       {1, 2, 3, 4, 5}},
      {"29.2.2100 is a date",
       "3 29.2.2100 00:00:00.000 180 00 [5] 01 02 03 04 05",
       true,
       3,
       36584,
       0,
       0x180,
       5,
       {1, 2, 3, 4, 5}},
      {"missing bytes are 0",
       "5 1.1.2000 0:0:0.0 180 00 [7] d2 00",
       true,
       5,
       0,
       0,
       0x180,
       7,
       {0xd2, 0, 0, 0, 0, 0, 0}},
      {"a bad byte zeroes the rest",
       "5 1.1.2000 0:0:0.0 180 00 [5] d2 zz 0c 0d 0e",
       true,
       5,
       0,
       0,
       0x180,
       5,
       {0xd2, 0, 0, 0, 0}},
      {"high byte bits dropped",
       "5 1.1.2000 0:0:0.0 180 00 [5] 1d2 00 00 00 00",
       true,
       5,
       0,
       0,
       0x180,
       5,
       {0xd2, 0, 0, 0, 0}},
      {"last millisecond of the day",
       "5 1.1.2000 23:59:59.999 780 00 [5] 0 0 0 0 0",
       true,
       5,
       0,
       86399999,
       0x780,
       5,
       {0, 0, 0, 0, 0}},
      {"hour 24", "5 1.1.2000 24:00:00.000 180 00 [5] 0 0 0 0 0", false, 5, 0, 0, 0, 0, {}},
      {"minute 60", "5 1.1.2000 0:60:00.000 180 00 [5] 0 0 0 0 0", false, 5, 0, 0, 0, 0, {}},
      {"second 60", "5 1.1.2000 0:0:60.000 180 00 [5] 0 0 0 0 0", false, 5, 0, 0, 0, 0, {}},
      {"millisecond 1000", "5 1.1.2000 0:0:0.1000 180 00 [5] 0 0 0 0 0", false, 5, 0, 0, 0, 0, {}},
      {"id 0", "5 1.1.2000 0:0:0.0 0 00 [5] 0 0 0 0 0", false, 5, 0, 0, 0, 0, {}},
      {"id 0x781", "5 1.1.2000 0:0:0.0 781 00 [5] 0 0 0 0 0", false, 5, 0, 0, 0x781, 0, {}},
      {"length 6", "5 1.1.2000 0:0:0.0 180 00 [6] 0 0 0 0 0 0", false, 5, 0, 0, 0x180, 0, {}},
      {"blank after [",
       "5 1.1.2000 0:0:0.0 180 00 [ 7] 0 0 0 0 0 0 0",
       false,
       5,
       0,
       0,
       0x180,
       0,
       {}},
      {"blank before ]", "5 1.1.2000 0:0:0.0 180 00 [7 ] 0", false, 5, 0, 0, 0x180, 0, {}},
      {"short dump form",
       "     180 00 [7] d2 00 fa 00 0c 00 d7     .......",
       false,
       180,
       0,
       0,
       0,
       0,
       {}},
      {"negative counter", "-5 1.1.2000 0:0:0.0 180 00 [5] 0 0 0 0 0", false, 0, 0, 0, 0, 0, {}},
      {"dash in the date", "5 1-1-2000 0:0:0.0 180 00 [5] 0 0 0 0 0", false, 5, 0, 0, 0, 0, {}},
      {"comma before the milliseconds",
       "5 1.1.2000 0:0:0,0 180 00 [5] 0 0 0 0 0",
       false,
       5,
       0,
       0,
       0,
       0,
       {}},
      {"empty", "", false, 0, 0, 0, 0, 0, {}},
  };
  for (const LineCase& c : cases) {
    // The frame starts with a foreign id, nonzero flags and eight bytes of 9, so leftovers would
    // show. Even the empty line must end with id and flags at 0, which means the reset cannot
    // depend on a field being read.
    KCanFrame frame = MakeFrame(0x333, {9, 9, 9, 9, 9, 9, 9, 9});
    frame.flags = 5;
    EXPECT_EQ(frame.ParseLogLine(c.line), c.ok) << c.name;
    EXPECT_EQ(frame.counter, c.counter) << c.name;
    EXPECT_EQ(frame.id, c.id) << c.name;
    EXPECT_EQ(frame.flags, 0u) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(frame.day, c.day) << c.name;
    EXPECT_EQ(frame.ms, c.ms) << c.name;
    EXPECT_EQ(frame.len, c.len) << c.name;
    // All 8 bytes are compared, not just the first len: a line with 5 bytes must also clear the
    // three 9s behind them.
    for (int i = 0; i < 8; ++i) {
      const std::uint8_t expected = i < static_cast<int>(c.data.size()) ? c.data[i] : 0;
      EXPECT_EQ(frame.data[i], expected) << c.name << " byte " << i;
    }
  }
}

// Round trip through Format and ParseLogLine. The counters have one to six digits, so the parser
// cannot rely on one fixed width for that column.
TEST(ParseLogLine, ReadsBackWhatFormatWrites) {
  for (std::uint32_t counter : {0u, 7u, 99u, 100u, 123456u}) {
    KCanFrame written = MakeFrame(0x601, {0x31, 0x00, 0xfa, 0x01, 0x23, 0xab, 0xcd});
    written.counter = counter;
    written.day = 9862;  // 1.1.2027
    // 23:59:59.999, the largest time of day that a line can hold.
    written.ms = 86399999;
    char text[256];
    written.Format(text, sizeof text);
    // ParseLogLine gets a single line, so the text is cut at its first newline. Without one,
    // strcspn returns the full length and the store just repeats the terminator.
    text[std::strcspn(text, "\n")] = '\0';
    KCanFrame read;
    ASSERT_TRUE(read.ParseLogLine(text)) << text;
    EXPECT_EQ(read.counter, counter);
    EXPECT_EQ(read.day, written.day) << text;
    EXPECT_EQ(read.ms, written.ms) << text;
    EXPECT_EQ(read.id, written.id);
    EXPECT_EQ(read.len, 7);
    EXPECT_TRUE(read.SameData(written)) << text;
  }
  EXPECT_FALSE(KCanFrame().ParseLogLine(nullptr));
}

// Parses `bytes` as a loaded log; with `out`, into it.
std::int32_t ParseText(const std::string& bytes, KCanFrame* out = nullptr) {
  // With a null `out` the frames are only counted. Otherwise the array must have room for every
  // frame in the text, as ParseFrames is not told its size.
  KStream stream;
  stream.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return KCanLogFile::ParseFrames(stream, out);
}

// Counter 1 has the later time and counter 2 the earlier one, so sorting by time would swap the
// two frames.
const std::string line_a = "  1  1.1.2027 08:00:00.000       180 00 [7] d2 00 fa 00 0c 00 d7";
const std::string line_b = "  2  1.1.2027 07:00:00.000       301 00 [5] 61 01 05 00 20";

TEST(ParseFrames, LineEndsAndOrder) {
  // The last ending is built with its length because it contains a NUL, which would cut a plain
  // literal short. In a run of such control bytes, the empty pieces in between add no frames.
  const std::string ends[] = {"\r\n", "\n", "\r", std::string("\n\n\r\0\x1f", 5)};
  for (const std::string& end : ends) {
    KCanFrame frames[2];
    ASSERT_EQ(ParseText(line_a + end + line_b + end, frames), 2) << "ending of " << end.size();
    EXPECT_EQ(frames[0].counter, 1u);
    EXPECT_EQ(frames[1].counter, 2u) << "file order, although 07:00 comes before 08:00";
  }
  EXPECT_EQ(ParseText(line_a), 1) << "no end on the last line";
}

TEST(ParseFrames, LinesOf100CharactersOrMoreAreSkipped) {
  // line_a has 64 characters, so 35 trailing blanks bring it to the longest length still accepted.
  // The blanks themselves do not disturb the parse.
  const std::string line_99 = line_a + std::string(99 - line_a.size(), ' ');
  const std::string line_100 = line_99 + " ";
  EXPECT_EQ(ParseText(line_99), 1);
  // The long line is dropped whole and reading goes on with the next one, so the single frame is
  // line_b.
  EXPECT_EQ(ParseText(line_100 + "\n" + line_b), 1);
}

TEST(ParseFrames, ATabSplitsALineAndBothPiecesFail) {
  std::string split = line_a;
  // The tab takes the place of the 1 in 180. The first piece then ends without an id, and the
  // second starts with 80 as its counter but has no date.
  split[split.find("180")] = '\t';
  EXPECT_EQ(ParseText(split), 0);
  split = line_a;
  // Here the cut falls before the length: the first piece lacks [7] and the second lacks a
  // counter. The one frame counted is line_b.
  split.insert(split.find("[7]"), "\t");
  EXPECT_EQ(ParseText(split + "\n" + line_b), 1);
}

class KCanLogFileTest : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(KCanLogFileTest, LoadReportsAndKeepsFramesInFileOrder) {
  // The garbage line in the middle is left out without failing the load, and the report counts
  // frames, not lines.
  const std::string path = dir_.Write("frames.log", line_a + "\r\ngarbage\r\n" + line_b + "\r\n");
  KCanLogFile log;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(log.LoadFromFile(path.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nreading log file \"" + path + "\" ...\nlog file read: frame count 2\n\n");
  ASSERT_EQ(log.Count(), 2);
  EXPECT_EQ(log.Frames()[0].id, 0x180u);
  EXPECT_EQ(log.Frames()[1].id, 0x301u);
  EXPECT_EQ(log.Frames()[1].len, 5);
}

// Reading and succeeding are separate here: the report says the file was read, with a count of 0,
// yet the call returns false because no frame came out of it.
TEST_F(KCanLogFileTest, FileWithoutFramesIsReadButFails) {
  const std::string path = dir_.Write("frames.log", "no frame here\n");
  KCanLogFile log;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(log.LoadFromFile(path.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nreading log file \"" + path + "\" ...\nlog file read: frame count 0\n\n");
  EXPECT_EQ(log.Frames(), nullptr);
}

// An empty file is reported just like a missing one, unlike a file that has text but no frames.
TEST_F(KCanLogFileTest, EmptyOrMissingFileIsNotLoaded) {
  const std::string empty = dir_.Write("frames.log", "");
  const std::string missing = dir_.File("missing.log");
  for (const std::string& path : {empty, missing}) {
    KCanLogFile log;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(log.LoadFromFile(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nlog file \"" + path + "\" not loaded\n");
  }
}

TEST_F(KCanLogFileTest, ALaterLoadReplacesTheFrames) {
  KCanLogFile log;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(log.LoadFromFile(dir_.Write("frames.log", line_a + "\n" + line_b).c_str()));
  // The same file name is written again, now with line_b alone. A final count of 1 rather than 3
  // shows that a load starts over instead of appending.
  ASSERT_TRUE(log.LoadFromFile(dir_.Write("frames.log", line_b).c_str()));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(log.Count(), 1);
  EXPECT_EQ(log.Frames()[0].id, 0x301u);
}

}  // namespace
