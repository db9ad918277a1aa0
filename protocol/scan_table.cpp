// The current scan table, its per-CAN-id index, the answers it gives to
// ComfortSoft's telegrams and the device code derived from it.

#include "protocol/scan_table.h"

#include "protocol/cs_telegram.h"
#include "protocol/kcan_frame.h"

constinit scan_data* scan_data_table = scan_data_builtin;
constinit int scan_data_count = scan_data_builtin_count;
constinit bool scan_index_built = false;
constinit scan_bucket scan_index[scan_bucket_count] = {};
constinit uint16_t scan_kennwort = default_scan_kennwort;

const kennwort_probe kennwort_probe_table[kennwort_probe_count] = {
    {0x601, 0x000b},                                                     // GERAETE_ID
    {0x301, 0x000b}, {0x480, 0x000b}, {0x500, 0x000b}, {0x000, 0x015b},  // GERAETEKONFIGURATION_2
    {0x601, 0x0199},                                                     // SOFTWARE_NUMMER
    {0x301, 0x0199}, {0x480, 0x0199}, {0x500, 0x0199}, {0x000, 0x0199}, {0x000, 0},
};

namespace {

constexpr uint16_t comfortsoft_id = 0x680;
constexpr uint8_t comfortsoft_group = 0x0D;
// data[0] of an answer: addressed to the 0x680 group, type response.
constexpr uint8_t response_to_comfortsoft = 0xD2;
constexpr uint16_t software_nummer = 0x0199;
constexpr uint16_t software_version = 0x019a;

// Value of the first row of the bucket's run whose index matches; the row's
// CAN id is not compared. Null when the run has no such row.
scan_data* find_row(const scan_bucket& bucket, int index) {
  for (int32_t n = 0; n < bucket.count; ++n) {
    scan_data& row = scan_data_table[bucket.first + n];
    if (row.index == index) return &row;
  }
  return nullptr;
}

const bool scan_index_ready_at_start = (init_scan_index(), true);

}  // namespace

int can_id_hash(uint16_t can_id) { return ((can_id >> 7) & 0x0F) << 4 | (can_id & 0x0F); }

void init_scan_index() { build_scan_index(); }

bool build_scan_index() {
  for (scan_bucket& bucket : scan_index) bucket = {-1, 0};
  for (int row = 0; row < scan_data_count; ++row) {
    scan_bucket& bucket = scan_index[can_id_hash(scan_data_table[row].can_id)];
    if (bucket.first == -1) bucket.first = row;
    ++bucket.count;
  }
  scan_index_built = true;
  derive_version_from_scan();
  return true;
}

bool simulate_cs_request(const uint8_t request[12], uint8_t answer[12]) {
  if (!scan_index_built) return false;

  KCanFrame query;
  const bool valid = cs_to_frame(request, query);
  int kind = cs_classify(request);
  // The window build's cs_classify does not look at the sender; the console
  // one does. Testing here too gives both builds the same answers.
  if (request[0] != comfortsoft_group) kind = cs_invalid;

  const uint16_t receiver = query.GetReceiverId();
  const scan_bucket& bucket = scan_index[can_id_hash(receiver)];
  if (!valid || bucket.first == -1 || kind == cs_invalid) return false;
  if (kind == cs_identification) return false;

  KCanFrame reply = query;
  reply.id = receiver;
  reply.data[0] = response_to_comfortsoft;

  scan_data* row = find_row(bucket, query.GetElsterIndex());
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
  KCanFrame request;
  request.InitElsterRead(comfortsoft_id, can_id, index);
  request.len = 7;

  uint8_t request_telegram[12];
  uint8_t answer_telegram[12];
  KCanFrame answer;
  bool ok = frame_to_cs(request, request_telegram);
  if (ok) ok = simulate_cs_request(request_telegram, answer_telegram);
  if (ok) ok = cs_to_frame(answer_telegram, answer);
  value = static_cast<uint16_t>(answer.GetElsterValue());
  return ok;
}

uint16_t derive_version_from_scan() {
  for (const kennwort_probe* probe = kennwort_probe_table; probe->index != 0; ++probe) {
    uint16_t number = 0;
    const uint16_t index = static_cast<uint16_t>(probe->index);
    if (!simulate_read(probe->can_id, index, number)) continue;
    if (number == scan_not_available || number == 0 || index != software_nummer) continue;

    uint16_t version = 0;
    const bool pair_good =
        simulate_read(probe->can_id, software_version, version) && version != scan_not_available;
    // Some devices keep both numbers in the high byte.
    if ((number & 0xFF) == 0 && (version & 0xFF) == 0) {
      number >>= 8;
      version >>= 8;
    }
    const uint16_t code = static_cast<uint16_t>((number & 0xFF) << 8 | (version & 0xFF));
    if (pair_good && code != 0 && code != scan_not_available) {
      scan_kennwort = code;
      return code;
    }
  }
  return 0;
}
