#pragma once

#include <cstdint>

// Line events, bit n of an event set for element n.
enum TEvent { T_EV_BREAK, T_EV_CTS, T_EV_DSR, T_EV_ERR, T_EV_RING, T_EV_RLSD };

// Character read results besides a byte (0..255), as the serial port classes' ReadFromCOM and
// the CAN drivers' ReadChar give them.
inline constexpr std::int32_t read_nothing_waiting = 4096;
inline constexpr std::int32_t read_line_error = 0x1000;   // ored with the CE_ bits
inline constexpr std::int32_t read_line_too_long = 8192;  // a CAN driver's line overflowed
