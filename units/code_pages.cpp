/*
 * Converts single characters between code page 850, Windows-1252 and UTF-32. The two byte lookups
 * read 256-entry tables that are filled on first use and stay unchanged afterwards. The way from
 * Unicode to a byte has no table: ASCII passes straight through, and other characters open a
 * converter for that one call. The OEM table is built by way of UTF-32, the common form of both
 * helpers.
 */
#include "units/code_pages.h"

#include <iconv.h>

#include <array>

namespace {

// One iconv conversion, open for as long as the object lives.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (open()) iconv_close(handle_);
  }
  // A copy would close the same iconv handle a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts one character; false when iconv cannot.
  bool Convert(const void* in, std::size_t in_size, void* out, std::size_t out_size) {
    if (!open()) return false;
    // Puts the conversion back into its initial state, so nothing left by an earlier character
    // affects this one.
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* in_ptr = static_cast<char*>(const_cast<void*>(in));
    char* out_ptr = static_cast<char*>(out);
    std::size_t in_left = in_size, out_left = out_size;
    std::size_t result = iconv(handle_, &in_ptr, &in_left, &out_ptr, &out_left);
    // The input must be used up and the output filled exactly; a leftover on either side counts as
    // failure.
    return result != static_cast<std::size_t>(-1) && in_left == 0 && out_left == 0;
  }

 private:
  bool open() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t handle_;
};

// UTF-32 in the machine's byte order, without a byte-order mark.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char* utf32 = "UTF-32LE";
#else
constexpr const char* utf32 = "UTF-32BE";
#endif

char32_t ByteToUnicode(Converter& converter, std::uint8_t byte) {
  char32_t character = 0;
  if (converter.Convert(&byte, 1, &character, sizeof character)) return character;
  // A byte that iconv cannot convert keeps its number, also when the converter did not open.
  return byte;
}

std::uint8_t UnicodeToByte(Converter& converter, char32_t character) {
  std::uint8_t byte = 0;
  if (converter.Convert(&character, sizeof character, &byte, 1)) return byte;
  return 0;
}

const std::array<char32_t, 256>& AnsiTable() {
  static const std::array<char32_t, 256> table = [] {
    Converter from_ansi(utf32, "CP1252");
    std::array<char32_t, 256> built{};
    for (int byte = 0; byte < 256; ++byte) built[byte] = ByteToUnicode(from_ansi, byte);
    return built;
  }();
  return table;
}

const std::array<std::uint8_t, 256>& OemTable() {
  static const std::array<std::uint8_t, 256> table = [] {
    Converter from_oem(utf32, "CP850"), to_ansi("CP1252//TRANSLIT", utf32);
    std::array<std::uint8_t, 256> built{};
    for (int byte = 0; byte < 256; ++byte) {
      std::uint8_t ansi = UnicodeToByte(to_ansi, ByteToUnicode(from_oem, byte));
      // 0 reports a failed conversion except for byte 0 itself, which must stay 0 and not become
      // '?'.
      built[byte] = ansi != 0 || byte == 0 ? ansi : '?';
    }
    return built;
  }();
  return table;
}

}  // namespace

std::uint8_t OemToAnsiByte(std::uint8_t oem) { return OemTable()[oem]; }

char32_t AnsiToUnicode(std::uint8_t ansi) { return AnsiTable()[ansi]; }

std::uint8_t UnicodeToAnsi(char32_t character) {
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  Converter to_ansi("CP1252", utf32);
  return UnicodeToByte(to_ansi, character);
}
