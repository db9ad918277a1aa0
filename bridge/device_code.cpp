#include "bridge/device_code.h"

#include <cstdio>

#include "bridge/device_side.h"
#include "protocol/cs_telegram.h"
#include "protocol/elster_table.h"
#include "protocol/number_parse.h"
#include "protocol/scan_table.h"

inline namespace QUENDEL_VARIANT {

namespace {

constexpr std::uint16_t geraete_id = 0x000b;
constexpr int elster_read_type = 1;

void print_kennwort(std::uint16_t code) {
  char version[elster_value_text_size];
  format_elster_value(version, sizeof version, et_dev_id, code);
  std::printf("Kennwort: %d  Version: %s\n", code, version);
}

// The number in the version field: -1 when a hex prefix has no digit after it, 0 when the
// text has no number at all (letters), so that a field of letters means device code 0.
std::int64_t version_field_number(const char* text) {
  std::int64_t number = -1;
  const char* cursor = text;
  const bool hex_prefix = (text[0] == '0' && text[1] == 'x') || text[0] == '$';
  if (!parse_int64(cursor, number) && !hex_prefix) number = 0;
  return number;
}

}  // namespace

std::uint16_t kennwort = 0;
std::uint8_t device_id_failures[256] = {};

// The text's number decides when it is 0..0xFFFF; anything else (empty, negative, too
// large) asks the device side.
bool set_kennwort(const char* text) {
  kennwort = 0;
  std::int64_t number = -1;
  if (device_side == dsNullModem) return false;
  if (text != nullptr && text[0] != '\0') number = version_field_number(text);
  if (number < 0 || number > 0xFFFF) {
    kennwort = query_kennwort();
    if (kennwort == 0) {
      std::printf("ungueltiges Kennwort\n");
      return false;
    }
    return true;
  }
  kennwort = static_cast<std::uint16_t>(number);
  print_kennwort(kennwort);
  return true;
}

std::uint16_t query_kennwort() {
  std::uint16_t code = 0;
  const auto probe_row = [](std::uint16_t receiver, std::uint16_t index, std::uint16_t& value) {
    if (!request_from_device(receiver, index, value) || !kennwort_usable(value)) return false;
    // A software number only tells that the device answers: its code is "not available".
    if (index == software_nummer) value = scan_not_available;
    return true;
  };
  if (!walk_kennwort_probes(probe_row, code)) return 0;
  print_kennwort(code);
  return code;
}

bool request_from_device(std::uint16_t receiver, std::uint16_t index, std::uint16_t& value) {
  std::uint8_t request[12];
  std::uint8_t answer[12] = {};
  cs_read_request(receiver, index, request);
  if (!transfer_request(request, answer)) return false;
  KCanFrame frame;
  if (!cs_to_frame(answer, frame)) return false;
  value = static_cast<std::uint16_t>(frame.GetElsterValue());
  return true;
}

bool cs_is_device_id_read(const std::uint8_t telegram[12], int& bucket) {
  KCanFrame frame;
  const bool valid = cs_to_frame(telegram, frame);
  bucket = can_id_hash(frame.GetReceiverId());
  return valid && (frame.data[0] & 0x0F) == elster_read_type &&
         frame.GetElsterIndex() == geraete_id;
}

bool device_probe_blocked(const std::uint8_t telegram[12]) {
  int bucket = 0;
  return cs_is_device_id_read(telegram, bucket) && device_id_failures[bucket] > 1;
}

}  // namespace QUENDEL_VARIANT
