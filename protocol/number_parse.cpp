#include "protocol/number_parse.h"

bool is_hex_digit(char c) { return hex_digit_value(c) >= 0; }

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint32_t parse_hex(const char*& cursor) {
  uint32_t value = 0;
  if (cursor == nullptr) return 0;
  for (int digit = hex_digit_value(*cursor); digit >= 0; digit = hex_digit_value(*cursor)) {
    value = value * 16u + static_cast<uint32_t>(digit);
    ++cursor;
  }
  return value;
}

bool parse_hex_byte(const char*& cursor, uint8_t& byte) {
  if (cursor == nullptr) return false;
  // The second character is looked at only when the first is a digit, so a
  // terminator in the first place is never passed.
  int high = hex_digit_value(cursor[0]);
  if (high < 0) return false;
  int low = hex_digit_value(cursor[1]);
  if (low < 0) return false;
  byte = static_cast<uint8_t>(high * 16 + low);
  cursor += 2;
  return true;
}

// Number grammar:
//   number  = hex | decimal
//   hex     = ("0x" | "$") hexdigit { hexdigit }   32 bits, taken as signed
//   decimal = [ "-" ] digit { digit }               64 bits, wrapping
// Examples: "0x1F," gives 31 with the cursor on ','; "$ff" gives 255;
// "-12" gives -12; "0X1F" gives 0 and stops on 'X'.
bool parse_int64(const char*& cursor, int64_t& value) {
  if (cursor == nullptr) return false;
  const char* text = cursor;
  bool hex = false;
  if (text[0] == '0' && text[1] == 'x') {
    text += 2;
    hex = true;
  } else if (text[0] == '$') {
    text += 1;
    hex = true;
  }
  if (hex) {
    cursor = text;
    if (!is_hex_digit(*cursor)) return false;
    value = static_cast<int32_t>(parse_hex(cursor));
    return true;
  }

  bool negative = *text == '-';
  if (negative) ++text;
  cursor = text;
  if (*cursor < '0' || *cursor > '9') return false;
  // Unsigned arithmetic: a long digit run wraps instead of overflowing.
  uint64_t magnitude = 0;
  while (*cursor >= '0' && *cursor <= '9') {
    magnitude = magnitude * 10u + static_cast<uint64_t>(*cursor - '0');
    ++cursor;
  }
  value = static_cast<int64_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

int parse_number_length(int64_t& value, const char* text) {
  if (text == nullptr) return 0;
  const char* cursor = text;
  if (!parse_int64(cursor, value)) return 0;
  return static_cast<int>(cursor - text);
}
