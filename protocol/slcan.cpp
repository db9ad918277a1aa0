#include "protocol/slcan.h"

#include "protocol/number_parse.h"

namespace {

constexpr char upper_hex[] = "0123456789ABCDEF";

// Puts `count` upper-case hexadecimal digits of `value` at `text`.
char* put_hex(char* text, uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    text[i] = upper_hex[value & 0x0F];
    value >>= 4;
  }
  return text + count;
}

}  // namespace

// Frame line grammar:
//   line     = std | ext
//   std      = ("t" | "r") hex3 len data      hex3 0..7FF (first pair <= 7F)
//   ext      = ("T" | "R") hex8 len data      hex8 first pair <= 3F
//   len      = "0".."8";  data = len pairs of hexadecimal digits, either case
// 'r' and 'R' are remote frames; anything after the data is not read.
// Examples: "t1807D200FA000C00D7" is id 0x180 with 7 bytes D2 00 FA 00 0C 00 D7;
// "t1a02ab01" is id 0x1A0 with bytes AB 01; "r1800" is a remote frame 0x180 of
// length 0.
bool slcan_parse(const char* text, KCanFrame& frame) {
  frame.Clear();
  if (text == nullptr) return false;
  const char kind = text[0];
  // Checked before anything after it is read: an empty text ends here.
  if (!slcan_is_frame_letter(kind)) return false;
  const bool extended = kind == slcan_extended_data || kind == slcan_extended_remote;

  const char* cursor = text + 1;
  uint8_t byte = 0;
  if (!parse_hex_byte(cursor, byte)) return false;
  uint32_t id = byte;
  if (extended) {
    if (byte > 0x3F) return false;
    for (int i = 0; i < 3; ++i) {
      if (!parse_hex_byte(cursor, byte)) return false;
      id = id << 8 | byte;
    }
    id |= KCanFrame::extended_flag;
  } else {
    if (byte > 0x7F) return false;
    int digit = hex_digit_value(*cursor);
    if (digit < 0) return false;
    ++cursor;
    id = id * 16 + static_cast<uint32_t>(digit);
  }
  if (kind == slcan_standard_remote || kind == slcan_extended_remote) id |= KCanFrame::remote_flag;
  frame.id = id;

  if (*cursor < '0' || *cursor > '8') return false;
  frame.len = *cursor - '0';
  ++cursor;
  for (int i = 0; i < frame.len; ++i) {
    if (!parse_hex_byte(cursor, frame.data[i])) return false;
  }
  return true;
}

bool slcan_format(char* text, const KCanFrame& frame) {
  char* out = text;
  const bool remote = (frame.id & KCanFrame::remote_flag) != 0;
  if (frame.id & KCanFrame::extended_flag) {
    *out++ = remote ? slcan_extended_remote : slcan_extended_data;
    out = put_hex(out, frame.id & KCanFrame::id_mask, 8);
  } else {
    *out++ = remote ? slcan_standard_remote : slcan_standard_data;
    out = put_hex(out, frame.id & 0x7FF, 3);
  }
  out = put_hex(out, static_cast<uint32_t>(frame.len) & 0x0F, 1);
  for (int i = 0; i < frame.ValidLength(); ++i) out = put_hex(out, frame.data[i], 2);
  *out = '\0';
  return true;
}

char* copy_text31(char* destination, const char* source) {
  int length = 0;
  if (source != nullptr) {
    while (length < 31 && source[length] != '\0') ++length;
    for (int i = 0; i < length; ++i) destination[i] = source[i];
  }
  destination[length] = '\0';
  return destination;
}
