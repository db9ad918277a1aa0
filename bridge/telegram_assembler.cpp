#include "bridge/bridge_loop.h"

namespace {

constexpr std::uint8_t telegram_start = 0x0D;
constexpr int telegram_length = 12;

}  // namespace

bool TelegramAssembler::Add(std::uint8_t byte) {
  buffer_[position_++] = byte;
  if (buffer_[0] != telegram_start) position_ = 0;
  if (position_ < telegram_length) return false;
  position_ = 0;
  return true;
}
