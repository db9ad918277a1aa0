/*
 * Fills one 12-byte buffer, reused for each block.
 */
#include "bridge/telegram_assembler.h"

#include "protocol/cs_telegram.h"

inline namespace QUENDEL_VARIANT {

bool TelegramAssembler::Add(std::uint8_t byte) {
  buffer_[position_++] = byte;
  // Tests the first byte held, not the new one, so a 0x0D inside a telegram restarts nothing.
  if (start_ == Start::telegram_start && buffer_[0] != comfortsoft_group) position_ = 0;
  if (position_ < cs_telegram_size) return false;
  position_ = 0;
  return true;
}

}  // namespace QUENDEL_VARIANT
