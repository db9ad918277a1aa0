#pragma once

// How a serial port unit's port stamps time in its monitor window. The window programs stamp
// " nn:ss.zzz", at most once within 20 ms; a program may give its port a style of its own
// (Optoprobe_Init stamps every WriteNow).
struct TimeStampStyle {
  const char* pattern;  // WriteTime's FormatDateTime pattern
  bool every_call;      // WriteNow stamps every call, not only after more than 20 ms
};

inline constexpr TimeStampStyle window_time_stamps{" nn:ss.zzz", false};
