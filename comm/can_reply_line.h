#pragma once

// The reply line of the CAN server's text protocol, taken one byte at a time:
//
//   reply-line = 1*35(byte other than LF) LF     ; at most 36 bytes with the LF
//
// The first byte must not be LF. The line is handed on with its LF; what the
// characters mean (hexadecimal pairs, blanks, dots) is hex_to_cs's business.
//
//   "0d000d01000b00000000\n"   21 bytes: line complete at the LF
//   "\n"                       first byte LF: refused at once
//   36 characters, none LF     too long: refused at the 36th byte
class CanReplyLine {
 public:
  static constexpr int max_bytes = 36;

  enum class Step {
    need_more,
    line_complete,
    too_long,
    first_byte_lf,
  };

  // Takes the next byte; once a result other than need_more came, the line is
  // finished and Feed is not called again.
  Step Feed(char byte);

  // The bytes taken so far, NUL-terminated.
  char text[max_bytes + 1] = {};
  int length = 0;
};
