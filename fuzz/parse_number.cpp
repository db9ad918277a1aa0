// Numbers and hexadecimal bytes in typed settings and files: any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocol/number_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  // A zero byte inside the input ends the text early, so end comes from strlen, not from size.
  text.push_back('\0');
  const char* begin = text.data();
  const char* end = begin + std::strlen(begin);

  const char* cursor = begin;
  int64_t value = 0;
  if (parse_int64(cursor, value)) {
    if (cursor <= begin || cursor > end) std::abort();
    int64_t again = 0;
    // Both parsers must agree on the value and on the number of characters taken.
    if (parse_number_length(again, begin) != cursor - begin || again != value) std::abort();
  } else {
    if (parse_number_length(value, begin) != 0) std::abort();
  }

  cursor = begin;
  parse_hex(cursor);
  if (cursor < begin || cursor > end) std::abort();
  // However long the run of digits, none may be left at the cursor.
  if (cursor < end && is_hex_digit(*cursor)) std::abort();

  cursor = begin;
  uint8_t byte = 0;
  if (parse_hex_byte(cursor, byte)) {
    // For "1F" the byte must be 1 * 16 + 15 = 31, with the cursor two on.
    if (cursor != begin + 2 || byte != hex_digit_value(begin[0]) * 16 + hex_digit_value(begin[1]))
      std::abort();
  } else if (cursor != begin) {
    std::abort();
  }
  return 0;
}
