/*
 * Computes the checksum bit by bit, highest bit first, without a table.
 */
#include "units/comm_procs.h"

std::uint16_t CRC(const std::uint8_t* buffer, std::int32_t length) {
  std::uint16_t crc = 0;
  for (; length > 0; --length, ++buffer) {
    // The byte enters at the top: a single 0x01 ends as 0x8005.
    crc ^= static_cast<std::uint16_t>(*buffer << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x8005)
                                : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}
