/*
 * Converts between the system clock, calendar dates and moments counted from 2000-01-01, and
 * writes moments as text. The current time goes from unix_time_ms through std::localtime into
 * date_time_to_day_ms, which relies on days_since_2000; format_day_ms goes the other way through
 * day_to_date. Both directions share days_before_month, which holds the days before each month of
 * a common year, and account for the leap day themselves.
 */
#include "protocol/day_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

const int days_before_month[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

int64_t unix_time_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

uint32_t now_day_ms(uint32_t& day, uint32_t& ms) {
  // std::localtime shares one result buffer; the receive thread stamps frames
  // while the main thread may stamp log lines.
  static std::mutex localtime_lock;
  const int64_t now_ms = unix_time_ms();
  const int millis = static_cast<int>(now_ms % 1000);
  const std::time_t seconds = static_cast<std::time_t>(now_ms / 1000);
  std::tm local{};
  {
    std::lock_guard<std::mutex> hold(localtime_lock);
    const std::tm* converted = std::localtime(&seconds);
    if (converted != nullptr) local = *converted;
  }
  date_time_to_day_ms(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, millis, day, ms);
  return ms;
}

// Counted from year 0, so that the division by 4 never meets a negative year; 2000-01-01
// is day 730500 of that count.
int32_t days_since_2000(int year, int month, int mday) {
  // (year + 3) / 4 counts the leap years before this one: 2000-03-01 gives 730000 + 500 + 59 + 0,
  // and the leap day added below makes the result 60.
  int32_t days = year * 365 + (year + 3) / 4 + days_before_month[month - 1] + mday - 1;
  if (year % 4 == 0 && month >= 3) days += 1;
  return days - 730500;
}

void date_time_to_day_ms(int year, int month, int mday, int hour, int minute, int second,
                         int millis, uint32_t& day, uint32_t& ms) {
  day = static_cast<uint32_t>(days_since_2000(year, month, mday));
  ms = static_cast<uint32_t>((hour * 3600 + minute * 60 + second) * 1000 + millis);
}

// Walks 1461-day cycles from 2000-01-01; the first year of each cycle is the
// leap year.
void day_to_date(int day, int& mday, int& month, int& year) {
  month = 1;
  const int cycles = day / 1461;
  int rest = day - cycles * 1461;
  year = 2000 + 4 * cycles;
  // A rest of 0 is taken as the end of the cycle before, and the steps below carry it on to 1
  // January: day 1461 becomes 2000 with rest 1461, then 2004 with rest 0. Negative days come
  // through here too, so -1 ends as 31 December 1999.
  if (rest <= 0) {
    rest += 1461;
    year -= 4;
  }
  if (rest >= 366) {
    year += 1;
    rest -= 366;
    while (rest >= 365) {
      year += 1;
      rest -= 365;
    }
  }
  rest += 1;
  while (month < 12 && days_before_month[month] < rest) {
    if (month == 2 && year % 4 == 0) {
      // 29 February, day 60 of a leap year, stops here; later days drop the leap day to fit the
      // common-year table.
      if (rest <= days_before_month[2] + 1) break;
      rest -= 1;
    }
    month += 1;
  }
  mday = rest - days_before_month[month - 1];
}

void format_ms_of_day(int ms, char* text, size_t size) {
  std::snprintf(text, size, "%2.2d:%2.2d:%2.2d.%3.3d", ms / 3600000, (ms / 60000) % 60,
                (ms / 1000) % 60, ms % 1000);
}

void format_day_ms(int day, int ms, char* text, size_t size) {
  int mday = 0;
  int month = 0;
  int year = 0;
  day_to_date(day, mday, month, year);
  char time_text[32];
  format_ms_of_day(ms, time_text, sizeof time_text);
  std::snprintf(text, size, "%d.%d.%d %s", mday, month, year, time_text);
}
