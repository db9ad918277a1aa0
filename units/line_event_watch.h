#pragma once

#include <cstdint>

// Line-event bits, as Win32's WaitCommEvent gives them.
inline constexpr std::uint32_t EV_CTS = 0x0008;
inline constexpr std::uint32_t EV_DSR = 0x0010;
inline constexpr std::uint32_t EV_RLSD = 0x0020;
inline constexpr std::uint32_t EV_BREAK = 0x0040;
inline constexpr std::uint32_t EV_ERR = 0x0080;
inline constexpr std::uint32_t EV_RING = 0x0100;

// The event bits of a set of line events (bit n for TEvent n).
std::uint32_t line_event_bits(std::uint8_t events);

// A wait for line events where the serial device offers none: armed with the modem lines of
// that moment, it completes when a look finds a watched modem line changed (a ring only when
// it starts) or when the port's reads met a watched line error (a break, or a frame, overrun
// or parity error) since it was armed.
class LineEventWatch {
 public:
  void Arm(std::uint32_t event_bits, std::uint32_t modem_lines);
  void Disarm() { armed_ = false; }
  bool Armed() const { return armed_; }

  // Line errors as the port's reads report them (CE_ bits).
  void NoteLineErrors(std::uint32_t line_errors);
  // The watched events that occurred; a wait that found some is complete (no longer armed).
  std::uint32_t Look(std::uint32_t modem_lines);

 private:
  bool armed_ = false;
  std::uint32_t watched_ = 0;
  std::uint32_t modem_lines_ = 0;
  std::uint32_t occurred_ = 0;
};
