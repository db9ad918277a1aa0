#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// A scan table is a recording of a heat pump's parameters: one row per
// (CAN id, Elster index) with the value that device answered. It answers
// ComfortSoft without hardware and yields the device code.
struct scan_data {
  uint16_t can_id;
  uint16_t index;
  uint16_t value;
};

// The value every device answers for a parameter it does not have.
inline constexpr uint16_t scan_not_available = 0x8000;

// The built-in recording every program starts with; writable, since a
// simulated write changes a value in place.
inline constexpr int scan_data_builtin_count = 13144;
extern scan_data scan_data_builtin[scan_data_builtin_count];

// The current table: process-wide, used by one thread at a time.
extern scan_data* scan_data_table;
extern int scan_data_count;
extern bool scan_index_built;

// One bucket per can_id_hash: `count` rows, whose row numbers in table order
// are scan_row_order[first] onwards (first -1 for none). A bucket's rows may
// stand anywhere in the table (a hand-edited or merged file); where they stand
// together, as in every saved file, first is the row number of the first one.
struct scan_bucket {
  int32_t first;
  int32_t count;
};
inline constexpr int scan_bucket_count = 256;
extern scan_bucket scan_index[scan_bucket_count];
extern std::vector<int32_t> scan_row_order;

// A telegram names its receiver by group and low nibble, so a CAN id's rows are
// those of its bucket: ids that share a bucket (0x180, 0x190) share rows.
bool scan_id_has_rows(uint16_t can_id);
// The first row, in table order, of the CAN id with that Elster index; null for none.
scan_data* find_scan_row(uint16_t can_id, int index);

// The id's group (bits 7-10) and low nibble: 0x180 -> 0x30, 0x603 -> 0xC3.
int can_id_hash(uint16_t can_id);

// Start-up entry, run among the static initialisers: indexes the built-in
// table and derives scan_kennwort from it.
void init_scan_index();
bool build_scan_index();

// Answers one ComfortSoft telegram from the table; true when `answer` was
// written. Identification is left to the caller.
bool simulate_cs_request(const uint8_t request[12], uint8_t answer[12]);

// Reads one value from the table as ComfortSoft would (0x680 asking
// `can_id`); `value` is 0 when no answer came, 0x8000 for a missing index.
bool simulate_read(uint16_t can_id, uint16_t index, uint16_t& value);

// Rows whose values give the device code, ended by a row with index 0.
struct kennwort_probe {
  uint16_t can_id;
  uint32_t index;
};
inline constexpr int kennwort_probe_count = 11;
extern const kennwort_probe kennwort_probe_table[kennwort_probe_count];

// A probe value that can be a device code: neither 0 nor "not available".
inline bool kennwort_usable(uint16_t value) { return value != 0 && value != scan_not_available; }

// Walks the probe rows in order, up to the end row, until probe_row(can_id, index, code)
// accepts one and gives its device code in `code`. False when no row was accepted.
template <class ProbeRow>
bool walk_kennwort_probes(ProbeRow probe_row, uint16_t& code) {
  for (const kennwort_probe& probe : kennwort_probe_table) {
    if (probe.index == 0) break;
    if (probe_row(probe.can_id, static_cast<uint16_t>(probe.index), code)) return true;
  }
  return false;
}

// The device code busmimic and frameferry answer identification with: this
// default until the scan table or the bus gives one.
inline constexpr uint16_t default_scan_kennwort = 0x4B02;
extern uint16_t scan_kennwort;

// The device code from the recorded software number and version (also
// stored in scan_kennwort), 0 when the table has none.
uint16_t derive_version_from_scan();

// Scan-table files. Names may use '\' as separator and a leading '~'.
bool load_scan_table(const char* file_name);
bool save_scan_table(const char* file_name);

// Writes the whole terminated text; true when every byte was written.
bool write_text(const char* text, FILE* file);
