#pragma once

#include "protocol/kcan_frame.h"

// SLCAN (LAWICEL) frame lines, without their carriage return.

// The letters that begin a frame line: standard or extended identifier, data or remote frame.
inline constexpr char slcan_standard_data = 't';
inline constexpr char slcan_standard_remote = 'r';
inline constexpr char slcan_extended_data = 'T';
inline constexpr char slcan_extended_remote = 'R';

constexpr bool slcan_is_frame_letter(char c) {
  return c == slcan_standard_data || c == slcan_standard_remote || c == slcan_extended_data ||
         c == slcan_extended_remote;
}

// The adapter's answers to a frame line it was sent: 'z' (standard) or 'Z' (extended) when it
// took the frame, BEL when it refused the command.
inline constexpr char slcan_standard_ack = 'z';
inline constexpr char slcan_extended_ack = 'Z';
inline constexpr char slcan_refusal = 0x07;

constexpr bool slcan_is_acknowledgement_letter(char c) {
  return c == slcan_standard_ack || c == slcan_extended_ack;
}

// Reads one frame line from terminated text into `frame`; false when the text
// is not a frame line (the frame may then be partly filled).
bool slcan_parse(const char* text, KCanFrame& frame);

// Longest frame line: 'T', 8 identifier digits, the length digit, 16 data
// digits and the terminator.
inline constexpr int slcan_text_size = 27;

// Writes the frame line into `text` (room for slcan_text_size characters),
// terminated, upper-case hexadecimal. Always true.
bool slcan_format(char* text, const KCanFrame& frame);

// Copies at most the first 31 characters of `source` (null gives an empty
// text) into `destination`, which has room for 32, and terminates it.
char* copy_text31(char* destination, const char* source);
