/*
 * Converts calendar fields to a TDateTime and writes a TDateTime as text. Both directions go
 * through a day count from 1970-01-01, shifted by epoch_days to the toolkit's own day zero. For
 * output, decode splits the moment into Parts once, and append_formatted walks the pattern over
 * them, calling itself for letters that stand for a whole format.
 */
#include "toolkit/date_time.h"

#include <time.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr char time_separator = ':';
constexpr char date_separator = '.';
constexpr std::string_view long_time_format = "hh:nn:ss";
constexpr std::string_view short_time_format = "hh:nn";
constexpr std::string_view short_date_format = "dd/mm/yyyy";

// Days from 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t days_from_civil(int64_t year, int month, int day) {
  // Years are counted from March, so the leap day comes last and January and February belong to
  // the year before.
  year -= month <= 2;
  // Division rounds toward zero, so 399 is taken off a negative year first: year -1 gives era -1
  // and year_of_era 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

const int64_t epoch_days = days_from_civil(1899, 12, 30);

struct Parts {
  int year, month, day, hour, minute, second, millisecond;
};

Parts decode(TDateTime moment) {
  int64_t days = static_cast<int64_t>(std::trunc(moment));
  // The fraction counts forward from the start of the day even when the moment is negative: -1.25
  // is 1899-12-29 at 06:00, not 18:00.
  int64_t ms = std::llround(std::fabs(moment - std::trunc(moment)) * ms_per_day);
  // Rounding to milliseconds can fill the whole day: 1.9999999999 gives 86400000 ms, which becomes
  // day 2 at 00:00 rather than an hour of 24.
  if (ms >= ms_per_day) {
    ms -= ms_per_day;
    days += moment < 0 ? -1 : 1;
  }
  // Civil date from days since 1970-01-01.
  const int64_t z = days + epoch_days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t day_of_era = z - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // mp counts months from March as 0. Day 306 gives (1530 + 2) / 153 = 10, then day 306 - 306 + 1
  // = 1 and month 10 - 9 = 1, the first of January.
  const int64_t mp = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(year_of_era + era * 400 + (month <= 2));
  return {year,
          month,
          day,
          static_cast<int>(ms / 3600000),
          static_cast<int>(ms / 60000 % 60),
          static_cast<int>(ms / 1000 % 60),
          static_cast<int>(ms % 1000)};
}

std::string digits(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// Length of the run of `letter` (either case) at `at`.
size_t run_length(std::string_view pattern, size_t at) {
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[at])));
  size_t end = at;
  while (end < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[end])) == letter) {
    ++end;
  }
  return end - at;
}

void append_formatted(std::string& out, std::string_view pattern, const Parts& parts) {
  // Set by an hour and cleared by a month, day or year letter: in "hh:mm dd/mm" the first mm is
  // the minute, the second the month. A nested call starts with its own flag, so the date inside
  // "c" keeps its month.
  bool after_hour = false;
  size_t at = 0;
  while (at < pattern.size()) {
    const char c = pattern[at];
    if (c == '"' || c == '\'') {
      // Quoted text runs to the same kind of quote, so the other kind may stand inside it. Without
      // a closing quote the rest of the pattern is literal.
      const size_t end = pattern.find(c, at + 1);
      out.append(pattern.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
      at = end == std::string_view::npos ? pattern.size() : end + 1;
      continue;
    }
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t length = run_length(pattern, at);
    switch (letter) {
      case 'h':
        out += digits(parts.hour, length >= 2 ? 2 : 1);
        after_hour = true;
        at += length;
        continue;
      case 'n':
        out += digits(parts.minute, length >= 2 ? 2 : 1);
        break;
      case 'm':
        out += digits(after_hour ? parts.minute : parts.month, length >= 2 ? 2 : 1);
        break;
      case 's':
        out += digits(parts.second, length >= 2 ? 2 : 1);
        break;
      case 'z':
        out += digits(parts.millisecond, length >= 3 ? 3 : 1);
        break;
      case 'd':
        out += digits(parts.day, length >= 2 ? 2 : 1);
        break;
      case 'y':
        out += length >= 3 ? digits(parts.year, 4) : digits(parts.year % 100, 2);
        break;
      case 't':
        append_formatted(out, length >= 2 ? long_time_format : short_time_format, parts);
        break;
      case 'c':
        append_formatted(out, short_date_format, parts);
        if (parts.hour || parts.minute || parts.second || parts.millisecond) {
          out += ' ';
          append_formatted(out, long_time_format, parts);
        }
        break;
      case ':':
        out.append(length, time_separator);
        break;
      case '/':
        out.append(length, date_separator);
        break;
      default:
        out.append(pattern.substr(at, length));
        break;
    }
    if (letter == 'm' || letter == 'd' || letter == 'y') after_hour = false;
    at += length;
  }
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<double>(days_from_civil(year, month, day) - epoch_days);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  // The sum is made in int, which holds just under 597 hours of milliseconds. The cast keeps the
  // division from dropping the fraction: 18:00 gives 64800000 / 86400000 = 0.75.
  return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) /
         ms_per_day;
}

TDateTime Now() {
  // One clock reading supplies both the seconds and the milliseconds, so the two can't disagree at
  // the turn of a second.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec,
                    static_cast<int>(now.tv_nsec / 1000000));
}

std::string FormatDateTime(std::string_view pattern, TDateTime moment) {
  std::string out;
  append_formatted(out, pattern, decode(moment));
  return out;
}

std::string TimeToStr(TDateTime moment) { return FormatDateTime("tt", moment); }
