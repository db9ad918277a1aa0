#include "protocol/kcan_frame_log.h"

#include "protocol/day_time.h"
#include "protocol/kcan_frame.h"
#include "protocol/number_parse.h"

bool date_to_day(int32_t year, int32_t month, int32_t day, uint32_t& out) {
  if (year < 2000 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  const bool leap = year % 4 == 0;
  if (month == 2) {
    if (day > 29 || (day > 28 && !leap)) return false;
  } else if (day > days_before_month[month] - days_before_month[month - 1]) {
    return false;
  }
  out = static_cast<uint32_t>(days_since_2000(year, month, day));
  return true;
}

bool parse_uint32(const char*& cursor, uint32_t& out) {
  int64_t value = 0;
  if (!parse_int64(cursor, value)) return false;
  if (value < 0 || value > 0xFFFFFFFFll) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

bool skip_blanks(const char*& cursor) {
  const char* start = cursor;
  while (*cursor == ' ' || *cursor == '\b') ++cursor;
  return cursor != start;
}

namespace {

bool expect_char(const char*& cursor, char wanted) {
  if (*cursor != wanted) return false;
  ++cursor;
  return true;
}

bool expect_time_separator(const char*& cursor) {
  if (*cursor != ':' && *cursor != '.') return false;
  ++cursor;
  return true;
}

}  // namespace

// Log line grammar (the dump line of Format with counter and date; blanks are
// spaces and backspaces, and may stand where the grammar shows a blank):
//   line  = counter date time id [ flags ] "[" len "]" { byte } rest
//   counter, flags, len and the date and time fields are numbers as
//   parse_int64 reads them (decimal in practice); date "d.m.yyyy", an invalid
//   one gives day 0; time "hh:mm:ss.mmm" or "hh:mm:ss:mmm", a time of day
//   (hours 0..23, minutes and seconds 0..59, milliseconds 0..999); id hexadecimal
//   1..0x780; len 5 or 7; bytes hexadecimal, missing ones are 0; rest ignored.
// Examples:
//   " 12  29.2.2024 12:34:56.789       180 00 [7] d2 00 fa 00 0c 00 d7     .......\n"
//   "1 1.1.2000 0:0:0:5 680 [5] 31 00 0b 00 01" (day 0, ms 5, id 0x680)
//   "5 1.1.2000 24:00:00.000 180 00 [5] ..." fails: no time of day
//   "  3  1.1.2026 08:00:00.000       180 00 [ 7] d2 ..." fails: blank after "["
bool KCanFrame::ParseLogLine(const char* line) {
  Clear();
  if (line == nullptr) return false;
  const char* cursor = line;

  skip_blanks(cursor);
  if (!parse_uint32(cursor, counter)) return false;

  uint32_t mday = 0, month = 0, year = 0;
  skip_blanks(cursor);
  if (!parse_uint32(cursor, mday) || !expect_char(cursor, '.')) return false;
  if (!parse_uint32(cursor, month) || !expect_char(cursor, '.')) return false;
  if (!parse_uint32(cursor, year)) return false;
  // Numbers of 2^31 and more turn negative here, and date_to_day refuses them.
  date_to_day(static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(mday),
              day);

  uint32_t hour = 0, minute = 0, second = 0, millis = 0;
  skip_blanks(cursor);
  if (!parse_uint32(cursor, hour) || !expect_char(cursor, ':')) return false;
  if (!parse_uint32(cursor, minute) || !expect_char(cursor, ':')) return false;
  if (!parse_uint32(cursor, second) || !expect_time_separator(cursor)) return false;
  if (!parse_uint32(cursor, millis)) return false;
  // The replay goes by time of day: a time beyond the day would never fall due and would
  // hold back every later frame.
  if (hour > 23 || minute > 59 || second > 59 || millis > 999) return false;
  ms = (hour * 3600u + minute * 60u + second) * 1000u + millis;

  skip_blanks(cursor);
  id = parse_hex(cursor);
  if (id < 1 || id > 0x780) return false;

  uint32_t ignored_flags = 0;
  skip_blanks(cursor);
  parse_uint32(cursor, ignored_flags);

  skip_blanks(cursor);
  if (!expect_char(cursor, '[')) return false;
  uint32_t length = 0;
  if (!parse_uint32(cursor, length) || (length != 5 && length != 7)) return false;
  if (!expect_char(cursor, ']')) return false;
  len = static_cast<int32_t>(length);

  for (int32_t n = 0; n < len; ++n) {
    skip_blanks(cursor);
    data[n] = static_cast<uint8_t>(parse_hex(cursor) & 0xFF);
  }
  return true;
}
