#pragma once

#include <cstdint>

// Monitor codes: what happened at a serial port, one 32-bit value each; the kind in the top
// bits, the value in the low bits. 0 is no code.
inline constexpr std::uint32_t monitor_byte_received = 0x20000000;  // or the byte
inline constexpr std::uint32_t monitor_byte_sent = 0x48000000;      // or the byte
inline constexpr std::uint32_t monitor_line_error = 0x80000000;     // or the CE_ bits
inline constexpr std::uint32_t monitor_control = 0xA0000000;        // or the event value
inline constexpr std::uint32_t monitor_open = 0xC0000000;           // or the baud rate
inline constexpr std::uint32_t monitor_close = 0xD0000000;          // or the baud rate

// A data byte's mark in a monitor: a blank for a byte sent (bit 30), a full stop for one
// received.
inline constexpr char monitor_byte_mark(std::uint32_t code) {
  return (code & 0x40000000) != 0 ? ' ' : '.';
}

// Values of a control event.
inline constexpr std::uint32_t monitor_rts = 0x00;        // or 0/1
inline constexpr std::uint32_t monitor_dtr = 0x02;        // or 0/1
inline constexpr std::uint32_t monitor_stop_bits = 0x10;  // or (code and 15)
inline constexpr std::uint32_t monitor_parity = 0x20;     // or (code and 15)
inline constexpr std::uint32_t monitor_data_bits = 0x30;  // or (bits and 15)
inline constexpr std::uint32_t monitor_break = 0x40;
inline constexpr std::uint32_t monitor_delay = 0x10000;  // or (ms and 0xFFFF)
