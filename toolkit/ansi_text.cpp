/*
 * Converts Windows-1252 text to UTF-8 byte by byte. Bytes below 0x80 are copied as they are; the
 * others come from a table that the first call fills through iconv and later calls reuse.
 */
#include "toolkit/ansi_text.h"

#include <iconv.h>

#include <array>

namespace {

// The UTF-8 form of each byte 0x80..0xFF, asked of iconv once.
class Cp1252Upper {
 public:
  Cp1252Upper() {
    const iconv_t handle = iconv_open("UTF-8", "CP1252");
    for (int code = 0x80; code <= 0xFF; ++code) {
      std::string& form = forms_[code - 0x80];
      if (handle != reinterpret_cast<iconv_t>(-1) &&
          convert(handle, static_cast<char>(code), form)) {
        continue;
      }
      // Reached when iconv has no converter or rejects the byte: the code itself is written as two
      // UTF-8 bytes, so 0x81 becomes 0xC2 0x81.
      form = {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
    }
    if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
  }

  const std::string& operator[](unsigned char code) const { return forms_[code - 0x80]; }

 private:
  static bool convert(iconv_t handle, char byte, std::string& form) {
    char* in = &byte;
    size_t in_left = 1;
    char buffer[8];
    char* to = buffer;
    size_t to_left = sizeof buffer;
    // Resets the converter, so that an earlier rejected byte leaves no state behind.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    if (iconv(handle, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1)) return false;
    form.assign(buffer, to - buffer);
    return true;
  }

  std::array<std::string, 128> forms_;
};

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  static const Cp1252Upper upper;
  std::string out;
  out.reserve(ansi.size());
  for (char byte : ansi) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below.
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      out += byte;
    } else {
      out += upper[code];
    }
  }
  return out;
}
