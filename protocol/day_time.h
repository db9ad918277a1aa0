#pragma once

#include <cstddef>
#include <cstdint>

// A moment is (day, ms): whole days since 2000-01-01 and milliseconds since
// local midnight. Leap years are the years divisible by 4 (right for 1901-2099).
extern const int days_before_month[13];

// Milliseconds since 1970-01-01 00:00 UTC by the system's time of day.
int64_t unix_time_ms();

// Current local time as a moment; also returns ms.
uint32_t now_day_ms(uint32_t& day, uint32_t& ms);

// Days from 2000-01-01 to a calendar date (month 1..12); years before 2000 count back.
int32_t days_since_2000(int year, int month, int mday);

// The moment of a local calendar date and time of day (month 1..12).
void date_time_to_day_ms(int year, int month, int mday, int hour, int minute, int second,
                         int millis, uint32_t& day, uint32_t& ms);

void day_to_date(int day, int& mday, int& month, int& year);

// `size` is the room in `text`, terminator included.
void format_ms_of_day(int ms, char* text, size_t size);
void format_day_ms(int day, int ms, char* text, size_t size);
