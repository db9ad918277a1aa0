#pragma once

// How the serial port unit stamps time in its monitor window. Optoprobe_Init builds the
// unit with its own stamps (QUENDEL_OPTOPROBE_TIME_STAMPS): minutes, seconds and
// milliseconds each behind the time separator, and a stamp on every WriteNow; the other
// window programs stamp " nn:ss.zzz", at most once within 20 ms.
#ifndef QUENDEL_OPTOPROBE_TIME_STAMPS
#define QUENDEL_OPTOPROBE_TIME_STAMPS 0
#endif

struct TimeStampStyle {
  const char* pattern;  // WriteTime's FormatDateTime pattern
  bool every_call;      // WriteNow stamps every call, not only after more than 20 ms
};

inline constexpr TimeStampStyle time_stamp_style = QUENDEL_OPTOPROBE_TIME_STAMPS
                                                       ? TimeStampStyle{" nn:ss:zzz", true}
                                                       : TimeStampStyle{" nn:ss.zzz", false};
