#include "tools/busmimic/scan_update.h"

#include <cstdint>

#include "protocol/scan_table.h"

bool update_scan_value(const KCanFrame& frame) {
  const auto index = static_cast<std::uint16_t>(frame.GetElsterIndex());
  const auto value = static_cast<std::uint16_t>(frame.GetElsterValue());
  const scan_bucket& bucket = scan_index[can_id_hash(static_cast<std::uint16_t>(frame.id))];
  if (bucket.first < 0 || bucket.count <= 0 || !frame.IsResponse()) return false;
  for (std::int32_t n = 0; n < bucket.count; ++n) {
    scan_data& row = scan_data_table[bucket.first + n];
    if (row.index == index) {
      row.value = value;
      return true;
    }
  }
  return false;
}
