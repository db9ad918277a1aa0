#pragma once

#include <cstdint>

// Field readers of the frame log line parser (KCanFrame::ParseLogLine).

// The day count since 2000-01-01 of a calendar date in 2000..2100 (every year
// divisible by 4 a leap year); false, with `out` unchanged, for a date that
// does not exist.
bool date_to_day(int32_t year, int32_t month, int32_t day, uint32_t& out);

// A number as parse_int64 reads it that fits 0..4294967295; false, with `out`
// unchanged, for none or one out of range. The cursor moves over what was read.
bool parse_uint32(const char*& cursor, uint32_t& out);

// Moves the cursor past spaces and backspace bytes; true when it stood on one.
bool skip_blanks(const char*& cursor);
