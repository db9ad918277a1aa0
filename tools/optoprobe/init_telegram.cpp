/*
 * Turns typed numbers into a 12-byte telegram: ten value bytes, then their checksum.
 */
#include "tools/optoprobe/init_telegram.h"

#include <cstdint>

#include "protocol/cs_telegram.h"
#include "toolkit/text_utils.h"

namespace {

constexpr std::size_t value_bytes = 10;

bool number_character(char c) {
  return c == '$' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string init_telegram_from_text(std::string_view typed) {
  const std::string text = Trim(typed);
  std::uint8_t telegram[cs_telegram_size] = {};
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < text.size() && count < value_bytes) {
    const std::size_t start = at;
    while (at < text.size() && number_character(text[at])) ++at;
    // A character that is neither part of a number nor a blank leaves an empty token here;
    // StrToInt raises on it, so the loop cannot stall. Larger numbers keep their low byte: 300
    // gives 2C.
    telegram[count++] = static_cast<std::uint8_t>(
        StrToInt(std::string_view(text).substr(start, at - start)) & 0xFF);
    while (at < text.size() && text[at] == ' ') ++at;
  }
  cs_set_checksum(telegram);
  // The explicit length keeps zero bytes in the string.
  return std::string(reinterpret_cast<const char*>(telegram), cs_telegram_size);
}
