#pragma once

#include <cstdint>

#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// Gathers bytes into 12-byte blocks. Gathering ComfortSoft's telegrams, only a 0x0D begins
// one, and once it has, every further byte is taken until 12 are there; forwarding between
// two ports, every 12 bytes form one block, whatever they hold.
class TelegramAssembler {
 public:
  enum class Start { telegram_start, any_byte };

  explicit TelegramAssembler(Start start = Start::telegram_start) : start_(start) {}

  // True when `byte` completed a block, which then stands in telegram().
  bool Add(std::uint8_t byte);
  // Drops a partial block (after a line error or a pause).
  void Reset() { position_ = 0; }
  const std::uint8_t* telegram() const { return buffer_; }
  int position() const { return position_; }

 private:
  Start start_;
  std::uint8_t buffer_[12] = {};
  int position_ = 0;
};

}  // namespace QUENDEL_VARIANT
