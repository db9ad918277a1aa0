#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The toolkit's date and time: days since 1899-12-30, the fraction the time of day.
using TDateTime = double;

// The milliseconds of one day, the unit of a TDateTime.
constexpr std::int64_t ms_per_day = 86400000;

// The current local date and time, to the millisecond.
TDateTime Now();

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// The moment as text by a pattern of the toolkit's format letters (case does not matter):
//   h hh  hour     n nn  minute     s ss  second     z zzz  millisecond
//   d dd  day      m mm  month, or minutes right after an hour   yy yyyy  year
//   t  the short time format "hh:nn"   tt  the long time format "hh:nn:ss"
//   c  the short date format "dd.mm.yyyy", then the long time format unless it is midnight
//   :  the time separator ":"   /  the date separator "."   "..." and '...'  literal text
// Any other character stands for itself. " nn:ss.zzz" of 10:02:03.004 gives " 02:03.004".
std::string FormatDateTime(std::string_view pattern, TDateTime moment);

// The time of day in the long time format: 0.75 gives "18:00:00".
std::string TimeToStr(TDateTime moment);
