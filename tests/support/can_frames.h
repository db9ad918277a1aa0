#pragma once

#include <cstdint>
#include <initializer_list>

#include "protocol/kcan_frame.h"

// A frame with the given id and data bytes, everything else 0.
inline KCanFrame MakeFrame(uint32_t id, std::initializer_list<uint8_t> bytes) {
  KCanFrame frame;
  frame.id = id;
  for (uint8_t byte : bytes) frame.data[frame.len++] = byte;
  return frame;
}
