// Telegram text from outside: any bytes, parsed with and without ten-byte
// acceptance.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocol/cs_telegram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  for (bool accept_ten : {false, true}) {
    uint8_t telegram[cs_telegram_size + 4];
    std::memset(telegram, 0xEE, sizeof telegram);
    bool ok = hex_to_cs(telegram, text.data(), accept_ten);
    // Nothing beyond the twelve bytes is touched.
    for (size_t i = cs_telegram_size; i < sizeof telegram; ++i) {
      if (telegram[i] != 0xEE) std::abort();
    }
    if (!ok) continue;
    // A parsed telegram prints back as text that parses to the same bytes.
    char hex[25];
    cs_to_hex(telegram, hex);
    if (std::strlen(hex) != 24) std::abort();
    uint8_t again[cs_telegram_size];
    if (!hex_to_cs(again, hex, false) || !cs_equal(again, telegram)) std::abort();
  }
  return 0;
}
