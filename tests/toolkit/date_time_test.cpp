/*
 * Pins a date as a count of days and a time of day as the fraction of a day, so the two add up to
 * one moment. Fixed moments go through the encoders and then the formatter; the last test holds
 * the clock against the C library's local time.
 */
#include "toolkit/date_time.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>

namespace {

TEST(DateTime, EncodesDaysSince18991230) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_DOUBLE_EQ(EncodeTime(18, 0, 0, 0), 0.75);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

struct PatternCase {
  const char* pattern;
  const char* expected;
};

TEST(DateTime, FormatsByThePatternLetters) {
  const TDateTime moment = EncodeDate(2024, 3, 9) + EncodeTime(10, 2, 3, 4);
  // The moment is 2024-03-09 10:02:03.004. After hours mm means minutes, while between day and
  // year it is the month, and the slash comes out as a dot.
  const PatternCase cases[] = {
      {" nn:ss.zzz", " 02:03.004"},
      {" nn:ss:zzz", " 02:03:004"},
      {"hh:nn:ss", "10:02:03"},
      {"h:n:s.z", "10:2:3.4"},
      {"hh:mm", "10:02"},
      {"dd/mm/yyyy", "09.03.2024"},
      {"d.m.yy", "9.3.24"},
      {"tt", "10:02:03"},
      {"t", "10:02"},
      {"c", "09.03.2024 10:02:03"},
      {"\"at\" hh 'o''clock'", "at 10 oclock"},
      {"HH:NN", "10:02"},
  };
  for (const PatternCase& c : cases)
    EXPECT_EQ(FormatDateTime(c.pattern, moment), c.expected) << c.pattern;
}

TEST(DateTime, TimeToStrIsTheLongTimeFormat) {
  EXPECT_EQ(TimeToStr(0.75), "18:00:00");
  EXPECT_EQ(TimeToStr(0.5), "12:00:00");
  EXPECT_EQ(TimeToStr(EncodeDate(2024, 1, 1)), "00:00:00");
  // A moment 0.4 ms before midnight rounds up to the next day's 00:00:00.000.
  EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", 1 - 0.0004 / 86400000 * 1000), "00:00:00.000");
}

TEST(DateTime, NowIsTheLocalTimeOfDay) {
  const time_t seconds = time(nullptr);
  tm local{};
  localtime_r(&seconds, &local);
  const TDateTime now = Now();
  EXPECT_EQ(static_cast<long>(std::floor(now)),
            static_cast<long>(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)));
  // The fraction of the day times 86400 gives seconds: 0.75 would be 64800, or 18:00.
  const double seconds_of_day = (now - std::floor(now)) * 86400;
  const double expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  EXPECT_NEAR(seconds_of_day, expected, 2.0);
}

}  // namespace
