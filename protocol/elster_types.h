#pragma once

// The Elster value types and their texts, and the indexes the programs ask for by name:
// the same in the console and the window build.

#include <cstddef>
#include <cstdint>

// How the 16-bit value of a parameter is shown. Codes 17..255 are shown as
// et_default.
enum elster_type : uint8_t {
  et_default = 0,        // "%d" of the signed value
  et_dec_val = 1,        // value / 10, one decimal
  et_cent_val = 2,       // value / 100, two decimals
  et_mil_val = 3,        // value / 1000, three decimals
  et_byte = 4,           // low byte as a signed 8-bit number
  et_bool = 5,           // 1 "on", 0 "off"
  et_little_bool = 6,    // 0x0100 "on", 0 "off"
  et_double_val = 7,     // upper part of a counter kept in two indexes
  et_triple_val = 8,     // top part of a counter kept in three indexes
  et_little_endian = 9,  // byte-swapped, unsigned
  et_betriebsart = 10,   // operating mode in the high byte
  et_zeit = 11,          // time of day: low byte hours, high byte minutes
  et_datum = 12,         // date: high byte day, low byte month
  et_time_domain = 13,   // start and end in quarter hours
  et_dev_nr = 14,        // device number counted from 1
  et_err_nr = 15,        // error code
  et_dev_id = 16,        // device id "hi-lo"
};

// One row of the parameter table.
struct elster_param {
  const char* name;
  uint16_t index;
  elster_type type;
};
inline constexpr int elster_param_count = 3612;
// One entry per 16-bit Elster index.
inline constexpr int elster_index_count = 65536;

// The device's software number and version: the device code's probe rows ask for these.
inline constexpr uint16_t software_nummer = 0x0199;
inline constexpr uint16_t software_version = 0x019a;

// The value every parameter reports when the device does not have it.
inline constexpr uint16_t elster_not_available = 0x8000;

// Room for a value text ("not used time domain") and a frame text (a name of
// at most 44 characters, " = " and a value text), terminator included.
inline constexpr size_t elster_value_text_size = 21;
inline constexpr size_t elster_frame_text_size = 70;

struct operating_mode {
  uint16_t code;
  const char* text;
};
inline constexpr int operating_mode_count = 6;
extern const operating_mode operating_mode_table[operating_mode_count];

struct elster_error {
  uint32_t code;
  const char* text;
};
inline constexpr int elster_error_count = 24;
extern const elster_error elster_error_table[elster_error_count];

// Writes the text of `value` shown as `type` into `text` of `size` bytes
// (terminator included); a text that does not fit is cut.
void format_elster_value(char* text, size_t size, elster_type type, uint16_t value);

// Reads "hour:minute" (each a number as parse_int64 reads it) and accepts
// 0:00..23:59 and 24:00. The cursor may have moved on failure; hour and
// minute are written only on success.
bool parse_hour_minute(const char*& cursor, int& hour, int& minute);
