#include "protocol/day_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <tuple>

namespace {

struct MomentCase {
  int year, month, mday, hour, minute, second, millis;
  uint32_t day, ms;
};

TEST(DayTimeTest, MomentOfADateAndTime) {
  const MomentCase cases[] = {
      {2000, 1, 1, 0, 0, 0, 0, 0, 0},
      {2000, 3, 1, 0, 0, 0, 0, 60, 0},
      {2001, 1, 1, 0, 0, 0, 0, 366, 0},
      {2024, 2, 29, 12, 34, 56, 789, 8825, 45296789},
      {2024, 3, 1, 23, 59, 59, 999, 8826, 86399999},
      {2004, 1, 1, 0, 0, 0, 1, 1461, 1},
      // The four-year rule counts 2100 as a leap year.
      {2100, 3, 1, 0, 0, 0, 0, 36585, 0},
  };
  for (const MomentCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.mday);
    uint32_t day = 77, ms = 77;
    date_time_to_day_ms(c.year, c.month, c.mday, c.hour, c.minute, c.second, c.millis, day, ms);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(ms, c.ms);
  }
}

TEST(DayTimeTest, DateOfADayNumber) {
  struct Case {
    int day, mday, month, year;
  };
  const Case cases[] = {
      {0, 1, 1, 2000},     {59, 29, 2, 2000},   {60, 1, 3, 2000},     {1461, 1, 1, 2004},
      {-1, 31, 12, 1999},  {365, 31, 12, 2000}, {366, 1, 1, 2001},    {1460, 31, 12, 2003},
      {8825, 29, 2, 2024}, {-1461, 1, 1, 1996}, {-1402, 29, 2, 1996},
  };
  for (const Case& c : cases) {
    int mday = 0, month = 0, year = 0;
    day_to_date(c.day, mday, month, year);
    EXPECT_EQ(std::make_tuple(mday, month, year), std::make_tuple(c.mday, c.month, c.year))
        << "day " << c.day;
  }
}

// Walks every day from 1990 to 2110: each date is the day after the one before
// and gives back its own day number.
TEST(DayTimeTest, DayToDateAndBackAgreeOverTheCalendar) {
  int mday = 0, month = 0, year = 0;
  day_to_date(-3653, mday, month, year);
  ASSERT_EQ(std::make_tuple(mday, month, year), std::make_tuple(31, 12, 1989));
  for (int day = -3652; day < 40200; ++day) {
    const int last_mday = mday, last_month = month, last_year = year;
    day_to_date(day, mday, month, year);
    const bool next_in_month = mday == last_mday + 1 && month == last_month && year == last_year;
    const bool next_month = mday == 1 && month == last_month + 1 && year == last_year;
    const bool next_year = mday == 1 && month == 1 && last_month == 12 && year == last_year + 1;
    ASSERT_TRUE(next_in_month || next_month || next_year)
        << "day " << day << " is " << mday << "." << month << "." << year;
    ASSERT_LE(mday, 31);
    uint32_t back = 0, ms = 0;
    date_time_to_day_ms(year, month, mday, 0, 0, 0, 0, back, ms);
    ASSERT_EQ(static_cast<int>(back), day);
  }
}

TEST(DayTimeTest, TextForms) {
  char text[64];
  format_day_ms(8825, 45296789, text, sizeof text);
  EXPECT_STREQ(text, "29.2.2024 12:34:56.789");
  format_day_ms(-1, 0, text, sizeof text);
  EXPECT_STREQ(text, "31.12.1999 00:00:00.000");

  const struct {
    int ms;
    const char* text;
  } cases[] = {
      {0, "00:00:00.000"},
      {86399999, "23:59:59.999"},
      {90000000, "25:00:00.000"},  // hours are not reduced modulo 24
      {3723004, "01:02:03.004"},
  };
  for (const auto& c : cases) {
    format_ms_of_day(c.ms, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(DayTimeTest, TextFormsStayInsideTheBuffer) {
  char text[16];
  std::memset(text, '#', sizeof text);
  format_day_ms(8825, 45296789, text, 6);
  EXPECT_STREQ(text, "29.2.");
  EXPECT_EQ(text[6], '#');
  std::memset(text, '#', sizeof text);
  format_ms_of_day(45296789, text, 4);
  EXPECT_STREQ(text, "12:");
  EXPECT_EQ(text[4], '#');
}

// The moment of a time_t, read the same way now_day_ms reads the clock.
std::pair<uint32_t, uint32_t> MomentOf(std::time_t seconds, int millis) {
  std::tm local = *std::localtime(&seconds);
  uint32_t day = 0, ms = 0;
  date_time_to_day_ms(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, millis, day, ms);
  return {day, ms};
}

TEST(DayTimeTest, NowIsTheLocalTimeOfTheClock) {
  // The system clock that now_day_ms reads: std::time may take a coarser clock, which can
  // still show the second before when the fine one has just passed into the next.
  const auto seconds_now = [] {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  };
  const std::time_t before = seconds_now();
  uint32_t day = 0, ms = 0;
  const uint32_t returned = now_day_ms(day, ms);
  const std::time_t after = seconds_now();

  EXPECT_EQ(returned, ms);
  EXPECT_LT(ms, 86400000u);
  const std::pair<uint32_t, uint32_t> now{day, ms};
  // Between the start of the second before and the end of the second after.
  EXPECT_LE(MomentOf(before, 0), now);
  EXPECT_GE(MomentOf(after, 999), now);
}

}  // namespace
