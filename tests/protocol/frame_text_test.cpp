/*
 * Fixes the text that KCanFrame produces for a dump, down to the column. Format writes one line
 * into a caller's buffer, FormatTime writes the date and time alone, and Print sends the line to
 * standard output. The tests compare whole lines for typical frames, then push the length, the
 * numeric fields and the buffer size to their limits. Most of them go through Line, which also
 * checks that Format hands back the buffer it was given.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "protocol/kcan_frame.h"
#include "tests/support/can_frames.h"

namespace {

std::string Line(const KCanFrame& frame) {
  char text[256];
  // Compares the two pointers, not the texts: Format must return the very buffer it filled.
  EXPECT_EQ(frame.Format(text, sizeof text), text);
  return text;
}

KCanFrame Answer() { return MakeFrame(0x180, {0xD2, 0x00, 0xFA, 0x00, 0x0C, 0x00, 0xD7}); }

TEST(FrameTextTest, FormatTimeIsDayMonthYearAndTimeOfDay) {
  KCanFrame frame;
  // Days count from 1.1.2000. The 24 years up to 2024 have 8766 days, January 31, and 28 more lead
  // to 29 February: 8825. The milliseconds are 12 h, 34 min and 56 s, or 45296 s, plus 789.
  frame.day = 8825;
  frame.ms = 45296789;
  char text[64];
  frame.FormatTime(text, sizeof text);
  EXPECT_STREQ(text, "29.2.2024 12:34:56.789");
}

// A missing data byte still takes three columns, two digits and a blank, so that the character
// column lines up. One more blank stands before that column: a frame of five bytes is followed by
// 3 * 3 + 1 blanks.
std::string Blanks(size_t count) { return std::string(count, ' '); }

struct LineCase {
  const char* name;
  KCanFrame frame;
  std::string line;
};

TEST(FrameTextTest, DumpLines) {
  KCanFrame stamped = Answer();
  stamped.counter = 12;
  stamped.day = 8825;
  stamped.ms = 45296789;
  KCanFrame day_only = Answer();
  day_only.day = 1;
  // Only the low 29 bits of the id are shown, so 0x9C000001 appears as 1c000001 and 0xE0000180
  // below as 180.
  KCanFrame extended = MakeFrame(0x9C000001, {0x01});
  KCanFrame all_flag_bits = MakeFrame(0xE0000180, {});
  // 0x20 and 0x7E are the ends of the printable range; 0x1F and 0x7F lie just outside it and
  // become dots.
  KCanFrame printable = MakeFrame(0x680, {0x41, 0x7F, 0x1F, 0x20, 0x7E});
  KCanFrame flagged = MakeFrame(0x7FF, {});
  flagged.flags = 0x1234;
  KCanFrame big_counter = MakeFrame(0x180, {0xFF});
  big_counter.counter = 123456;
  // 3723004 ms are 1 h, 2 min, 3 s and 4 ms. The day stays 0, so the line shows 1.1.2000.
  big_counter.ms = 3723004;

  const LineCase cases[] = {
      {"with counter and time", stamped,
       " 12  29.2.2024 12:34:56.789       180 00 [7] d2 00 fa 00 0c 00 d7 " + Blanks(4) +
           ".......\n"},
      {"without", Answer(), "     180 00 [7] d2 00 fa 00 0c 00 d7 " + Blanks(4) + ".......\n"},
      {"len 0", MakeFrame(0x180, {}), "     180 00 [0] " + Blanks(24 + 1) + "\n"},
      {"extended shows 29 bits", extended, "1c000001 00 [1] 01 " + Blanks(21 + 1) + ".\n"},
      {"bits 29 to 31 never show", all_flag_bits, "     180 00 [0] " + Blanks(24 + 1) + "\n"},
      {"printable tail", printable, "     680 00 [5] 41 7f 1f 20 7e " + Blanks(9 + 1) + "A.. ~\n"},
      {"low byte of flags", flagged, "     7ff 34 [0] " + Blanks(24 + 1) + "\n"},
      {"counter 0 with a day", day_only,
       "  0  2.1.2000 00:00:00.000       180 00 [7] d2 00 fa 00 0c 00 d7 " + Blanks(4) +
           ".......\n"},
      {"wide counter", big_counter,
       "123456  1.1.2000 01:02:03.004       180 00 [1] ff " + Blanks(21 + 1) + ".\n"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(Line(c.frame), c.line) << c.name;
  }
}

TEST(FrameTextTest, LengthOutsideZeroToEightShowsAtMostEightBytes) {
  KCanFrame frame = MakeFrame(0x180, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48});
  // The length is printed as it stands, but the bytes shown are capped at the eight that exist. A
  // negative length shows none.
  frame.len = 200;
  EXPECT_EQ(Line(frame), "     180 00 [200] 41 42 43 44 45 46 47 48  ABCDEFGH\n");
  frame.len = -3;
  EXPECT_EQ(Line(frame), "     180 00 [-3] " + Blanks(24 + 1) + "\n");
}

TEST(FrameTextTest, ExtremeFieldsStayBelowOneHundredCharacters) {
  KCanFrame frame = MakeFrame(0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  frame.flags = 0xFFFFFFFF;
  // 0x7FFFFFFF and 0x80000000 lie on either side of the sign change, where a field printed as
  // signed would gain a minus and a column.
  const uint32_t extremes[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  for (uint32_t counter : extremes) {
    for (uint32_t day : extremes) {
      for (uint32_t ms : extremes) {
        frame.counter = counter;
        frame.day = day;
        frame.ms = ms;
        std::string line = Line(frame);
        EXPECT_LT(line.size(), 100u) << line;
        EXPECT_EQ(line.back(), '\n');
      }
    }
  }
}

TEST(FrameTextTest, FormatNeverWritesPastTheBufferSize) {
  KCanFrame frame = Answer();
  frame.counter = 12;
  frame.day = 8825;
  frame.ms = 45296789;
  const std::string full = Line(frame);
  // Runs from room for the terminator alone, past the exact fit at full.size() + 1, to one byte to
  // spare. The line is shorter than 100 characters, so text[size] stays inside the 128 bytes.
  for (size_t size = 1; size <= full.size() + 2; ++size) {
    char text[128];
    std::memset(text, '#', sizeof text);
    frame.Format(text, size);
    ASSERT_EQ(text[size], '#') << "size " << size;
    std::string cut(text);
    // One byte of the size goes to the terminator, so at most size - 1 characters of the line fit.
    EXPECT_EQ(cut.size(), std::min(size - 1, full.size())) << "size " << size;
    EXPECT_EQ(full.compare(0, cut.size(), cut), 0) << "size " << size;
  }

  char untouched = '#';
  // With size 0 there is no room even for a terminator, so nothing may be written.
  frame.Format(&untouched, 0);
  EXPECT_EQ(untouched, '#');
  char time_text[8];
  std::memset(time_text, '#', sizeof time_text);
  // Five bytes hold four characters and the terminator, which cuts the date to 29.2.
  frame.FormatTime(time_text, 5);
  EXPECT_STREQ(time_text, "29.2");
  EXPECT_EQ(time_text[5], '#');
}

TEST(FrameTextTest, PrintWritesTheDumpLineToStandardOutput) {
  KCanFrame frame = Answer();
  frame.counter = 3;
  frame.day = 8825;
  testing::internal::CaptureStdout();
  frame.Print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Line(frame));
}

}  // namespace
