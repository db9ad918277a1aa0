/*
 * Converts, trims and range-checks values, throwing toolkit exceptions on bad input. StrToInt
 * reads left to right with one index: blanks, sign, then hexadecimal or decimal digits.
 */
#include "toolkit/text_utils.h"

#include <cstdint>

#include "toolkit/exceptions.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int StrToInt(std::string_view text) {
  // Always throws; the int return type only lets callers write return fail().
  const auto fail = [&]() -> int {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  };
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  if (at >= text.size()) return fail();
  if (text[at] == '$') {
    if (++at >= text.size()) return fail();
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
      const int digit = hex_digit(text[at]);
      // Checked before multiplying, so value cannot overflow 64 bits; the check after the loop
      // catches the last digit, as in "$100000000".
      if (digit < 0 || value > 0xFFFFFFFFull) return fail();
      value = value * 16 + static_cast<uint64_t>(digit);
    }
    if (value > 0xFFFFFFFFull) return fail();
    // Negation is done unsigned, where it wraps: "-$1" becomes 0xFFFFFFFF and so -1.
    const auto bits = static_cast<uint32_t>(negative ? 0u - static_cast<uint32_t>(value) : value);
    return static_cast<int32_t>(bits);
  }
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return fail();
    value = value * 10 + (text[at] - '0');
    // One more than INT32_MAX may pass, because "-2147483648" needs it; the final check rejects it
    // without the minus.
    if (value > int64_t{INT32_MAX} + 1) return fail();
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return fail();
  return static_cast<int>(value);
}

std::string Trim(std::string_view text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
  // blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t first = 0;
  size_t end = text.size();
  while (first < end && blank(text[first])) ++first;
  while (end > first && blank(text[end - 1])) --end;
  return std::string(text.substr(first, end - first));
}

void RangeCheck(long long value, long long low, long long high) {
  if (value < low || value > high) throw ERangeError();
}
