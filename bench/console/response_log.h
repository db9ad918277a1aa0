#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "protocol/kcan_frame.h"

// A frame log of `count` responses of 0x180 to the 0x301 group, numbered in their value
// bytes, the first due at `first_ms` of `day` and each next `step_ms` later.
inline void write_response_log(const std::string& path, int count, std::uint32_t day,
                               std::uint32_t first_ms, std::uint32_t step_ms) {
  std::ofstream log(path, std::ios::binary);
  for (int i = 0; i < count; ++i) {
    KCanFrame frame;
    frame.counter = static_cast<std::uint32_t>(i + 1);
    frame.day = day;
    frame.ms = first_ms + static_cast<std::uint32_t>(i) * step_ms;
    frame.id = 0x180;
    frame.len = 7;
    const std::uint8_t data[7] = {0x62,
                                  0x01,
                                  0xFA,
                                  0x00,
                                  0x0C,
                                  static_cast<std::uint8_t>(i >> 8),
                                  static_cast<std::uint8_t>(i)};
    for (int b = 0; b < 7; ++b) frame.data[b] = data[b];
    char line[256];
    log << frame.Format(line, sizeof line);
  }
}
