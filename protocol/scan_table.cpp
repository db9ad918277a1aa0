// The current scan table, its per-CAN-id index, the answers it gives to
// ComfortSoft's telegrams and the device code derived from it.

#include "protocol/scan_table.h"

#include "protocol/cs_telegram.h"
#include "protocol/elster_types.h"
#include "protocol/kcan_frame.h"

constinit scan_data* scan_data_table = scan_data_builtin;
constinit int scan_data_count = scan_data_builtin_count;
constinit bool scan_index_built = false;
constinit scan_bucket scan_index[scan_bucket_count] = {};
// Defined before the start-up index build below, which fills it.
std::vector<int32_t> scan_row_order;
constinit uint16_t scan_kennwort = default_scan_kennwort;

const kennwort_probe kennwort_probe_table[kennwort_probe_count] = {
    // GERAETE_ID, then GERAETEKONFIGURATION_2
    {0x601, 0x000b},
    {0x301, 0x000b},
    {0x480, 0x000b},
    {0x500, 0x000b},
    {0x000, 0x015b},
    // SOFTWARE_NUMMER
    {0x601, software_nummer},
    {0x301, software_nummer},
    {0x480, software_nummer},
    {0x500, software_nummer},
    {0x000, software_nummer},
    {0x000, 0},
};

namespace {

const bool scan_index_ready_at_start = (init_scan_index(), true);

}  // namespace

int can_id_hash(uint16_t can_id) { return ((can_id >> 7) & 0x0F) << 4 | (can_id & 0x0F); }

void init_scan_index() { build_scan_index(); }

// The buckets are laid out in scan_row_order in the order their first rows
// stand in the table, each holding its rows in table order; a table whose
// buckets' rows stand together is thus its own order.
bool build_scan_index() {
  for (scan_bucket& bucket : scan_index) bucket = {-1, 0};
  int32_t placed = 0;
  for (int row = 0; row < scan_data_count; ++row) {
    ++scan_index[can_id_hash(scan_data_table[row].can_id)].count;
  }
  for (int row = 0; row < scan_data_count; ++row) {
    scan_bucket& bucket = scan_index[can_id_hash(scan_data_table[row].can_id)];
    if (bucket.first == -1) {
      bucket.first = placed;
      placed += bucket.count;
    }
  }
  scan_row_order.assign(static_cast<size_t>(scan_data_count), 0);
  int32_t filled[scan_bucket_count] = {};
  for (int row = 0; row < scan_data_count; ++row) {
    const int hash = can_id_hash(scan_data_table[row].can_id);
    scan_row_order[static_cast<size_t>(scan_index[hash].first + filled[hash]++)] = row;
  }
  scan_index_built = true;
  derive_version_from_scan();
  return true;
}

bool scan_id_has_rows(uint16_t can_id) { return scan_index[can_id_hash(can_id)].count > 0; }

scan_data* find_scan_row(uint16_t can_id, int index) {
  const scan_bucket& bucket = scan_index[can_id_hash(can_id)];
  for (int32_t n = 0; n < bucket.count; ++n) {
    scan_data& row = scan_data_table[scan_row_order[static_cast<size_t>(bucket.first + n)]];
    if (row.index == index) return &row;
  }
  return nullptr;
}

bool simulate_cs_request(const uint8_t request[12], uint8_t answer[12]) {
  if (!scan_index_built) return false;

  KCanFrame query;
  const bool valid = cs_to_frame(request, query);
  // Only ComfortSoft's own telegrams are answered, in either build.
  const int kind = request[0] == comfortsoft_group ? cs_classify_any_sender(request) : cs_invalid;

  if (!valid || kind == cs_invalid || kind == cs_identification) return false;
  const uint16_t receiver = query.GetReceiverId();
  if (!scan_id_has_rows(receiver)) return false;

  KCanFrame reply = query;
  reply.id = receiver;
  reply.data[0] = response_to_comfortsoft;

  scan_data* row = find_scan_row(receiver, query.GetElsterIndex());
  const uint16_t value = row == nullptr ? scan_not_available : row->value;

  if (kind == cs_read) {
    reply.SetElsterValue(value);
    return frame_to_cs(reply, answer);
  }
  // A write: a parameter the device lacks (or holds as "not available")
  // refuses it.
  if (value == scan_not_available) {
    cs_ack(answer, false);
  } else {
    row->value = static_cast<uint16_t>(query.GetElsterValue());
    cs_ack(answer, true);
  }
  return true;
}

bool simulate_read(uint16_t can_id, uint16_t index, uint16_t& value) {
  uint8_t request_telegram[12];
  uint8_t answer_telegram[12];
  KCanFrame answer;
  bool ok = cs_read_request(can_id, index, request_telegram);
  if (ok) ok = simulate_cs_request(request_telegram, answer_telegram);
  if (ok) ok = cs_to_frame(answer_telegram, answer);
  value = static_cast<uint16_t>(answer.GetElsterValue());
  return ok;
}

namespace {

// Only a software number row counts, and only with a software version beside it.
bool software_pair_code(uint16_t can_id, uint16_t index, uint16_t& code) {
  uint16_t number = 0;
  if (!simulate_read(can_id, index, number)) return false;
  if (!kennwort_usable(number) || index != software_nummer) return false;

  uint16_t version = 0;
  const bool pair_good =
      simulate_read(can_id, software_version, version) && version != scan_not_available;
  // Some devices keep both numbers in the high byte.
  if ((number & 0xFF) == 0 && (version & 0xFF) == 0) {
    number >>= 8;
    version >>= 8;
  }
  code = static_cast<uint16_t>((number & 0xFF) << 8 | (version & 0xFF));
  return pair_good && kennwort_usable(code);
}

}  // namespace

uint16_t derive_version_from_scan() {
  uint16_t code = 0;
  if (!walk_kennwort_probes(software_pair_code, code)) return 0;
  scan_kennwort = code;
  return code;
}
