#include "bridge/telegram_assembler.h"

#include "protocol/cs_telegram.h"

namespace {

constexpr std::uint8_t telegram_start = 0x0D;

}  // namespace

bool TelegramAssembler::Add(std::uint8_t byte) {
  buffer_[position_++] = byte;
  if (start_ == Start::telegram_start && buffer_[0] != telegram_start) position_ = 0;
  if (position_ < cs_telegram_size) return false;
  position_ = 0;
  return true;
}
