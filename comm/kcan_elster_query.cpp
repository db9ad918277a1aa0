#include "comm/kcan_elster.h"
#include "protocol/elster_table.h"
#include "protocol/scan_table.h"

inline namespace QUENDEL_VARIANT {

namespace {

constexpr std::uint32_t value_tries = 3;
constexpr std::int32_t value_polls = 50;
constexpr std::int32_t value_answer_len = 7;

}  // namespace

void KCanElster::SetReadRequest(std::uint16_t receiver, std::uint16_t index) {
  TxFrame.InitElsterRead(OwnId, receiver, index);
}

bool KCanElster::GetValue(std::uint16_t receiver, std::uint16_t index, std::uint16_t& value) {
  SetReadRequest(receiver, index);
  if (!SendRequest(value_tries, true, value_polls)) return false;
  if (RxFrame.len != value_answer_len) return false;
  value = static_cast<std::uint16_t>(RxFrame.GetElsterValue());
  return true;
}

// A row counts when its value is usable (neither 0 nor "not available"). A software number
// alone does not: the device must also answer for its software version, and the code is then
// 0x8000.
bool KCanElster::QueryKennwortRow(std::uint16_t receiver, std::uint16_t index,
                                  std::uint16_t& code) {
  if (!GetValue(receiver, index, code)) return false;
  if (!kennwort_usable(code)) return false;
  if (index != software_nummer) return true;
  std::uint16_t version = 0;
  const bool version_read = GetValue(receiver, software_version, version);
  code = scan_not_available;
  return version_read;
}

bool KCanElster::QueryKennwort() {
  std::uint16_t code = 0;
  // Once the query is abandoned, no further row is asked.
  const auto probe_row = [this](std::uint16_t receiver, std::uint16_t index, std::uint16_t& found) {
    return !Abandoned() && QueryKennwortRow(receiver, index, found);
  };
  if (!walk_kennwort_probes(probe_row, code)) return false;
  scan_kennwort = code;
  return true;
}

}  // namespace QUENDEL_VARIANT
