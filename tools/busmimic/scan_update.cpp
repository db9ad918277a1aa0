/*
 * Copies a response's value into the scan table row found by the frame's id and Elster index, both
 * cut to 16 bits.
 */
#include "tools/busmimic/scan_update.h"

#include <cstdint>

#include "protocol/scan_table.h"

bool update_scan_value(const KCanFrame& frame) {
  if (!frame.IsResponse()) return false;
  const auto index = static_cast<std::uint16_t>(frame.GetElsterIndex());
  scan_data* row = find_scan_row(static_cast<std::uint16_t>(frame.id), index);
  if (row == nullptr) return false;
  row->value = static_cast<std::uint16_t>(frame.GetElsterValue());
  return true;
}
