/*
 * Turns a parameter's 16-bit value into text by its Elster type, and reads an hour and minute from
 * text. format_elster_value settles the unavailable value first, then splits the rest into a
 * signed number and two bytes, from which each type takes what it needs; modes, time domains and
 * error codes go to helpers of their own. The output goes through snprintf, which ends the text
 * within the given size.
 */
#include <cstdio>

#include "protocol/elster_types.h"
#include "protocol/number_parse.h"

const operating_mode operating_mode_table[operating_mode_count] = {
    {0x000, "Notbetrieb"}, {0x100, "Bereitschaft"},  {0x200, "Automatik"},
    {0x300, "Tagbetrieb"}, {0x400, "Absenkbetrieb"}, {0x500, "Warmwasser"},
};

// Searched in this order; "ERR HD-SENSOR" stands for two codes.
const elster_error elster_error_table[elster_error_count] = {
    {2, "Schuetz klebt"},
    {3, "ERR HD-SENSOR"},
    {4, "Hochdruck"},
    {5, "Verdampferfuehler"},
    {6, "Relaistreiber"},
    {7, "Relaispegel"},
    {8, "Hexschalter"},
    {9, "Drehzahl Luefter"},
    {10, "Lueftertreiber"},
    {11, "Reset Baustein"},
    {12, "ND"},
    {13, "ROM"},
    {14, "QUELLEN MINTEMP"},
    {16, "Abtauen"},
    {18, "ERR T-HEI IWS"},
    {23, "ERR T-FRO IWS"},
    {26, "Niederdruck"},
    {27, "ERR ND-DRUCK"},
    {28, "ERR HD-DRUCK"},
    {29, "HD-SENSOR-MAX"},
    {30, "HEISSGAS-MAX"},
    {31, "ERR HD-SENSOR"},
    {32, "Einfrierschutz"},
    {33, "KEINE LEISTUNG"},
};

namespace {

// A fixed-point value with `decimals` places. Extended precision keeps the
// product close enough to the exact quotient that "%.*Lf" gives its decimal text.
void format_scaled(char* text, size_t size, int16_t value, int decimals, long double scale) {
  snprintf(text, size, "%.*Lf", decimals, value * scale);
}

const char* operating_mode_text(uint8_t high, uint8_t low) {
  // The high byte doubles as the table row, so the table must stay in order of code without gaps:
  // 0x0300 is row 3, "Tagbetrieb".
  if (low != 0 || high >= operating_mode_count) return "?";
  return operating_mode_table[high].text;
}

void format_time_domain(char* text, size_t size, uint16_t value, uint8_t high, uint8_t low) {
  // The top bit of either byte marks the domain as unused. Otherwise each byte counts quarter
  // hours: 0x1A2C holds 26 and 44, shown as "06:30-11:00".
  if (value & 0x8080) {
    snprintf(text, size, "not used time domain");
    return;
  }
  snprintf(text, size, "%2.2d:%2.2d-%2.2d:%2.2d", high / 4, (high % 4) * 15, low / 4,
           (low % 4) * 15);
}

void format_error_number(char* text, size_t size, uint16_t value) {
  for (const elster_error& error : elster_error_table) {
    if (static_cast<uint16_t>(error.code) == value) {
      snprintf(text, size, "%s", error.text);
      return;
    }
  }
  // A code without a row is shown as its number, so 15 gives "ERR 15".
  snprintf(text, size, "ERR %d", value);
}

}  // namespace

void format_elster_value(char* text, size_t size, elster_type type, uint16_t value) {
  if (text == nullptr || size == 0) return;
  // Tested before the type, so 0x8000 is never shown as -32768 or, for a time domain, as unused.
  if (value == elster_not_available) {
    snprintf(text, size, "not available");
    return;
  }
  // Negative readings are in two's complement: 0xFFF6 is -10, which et_dec_val shows as "-1.0".
  const int16_t signed_value = static_cast<int16_t>(value);
  const uint8_t high = value >> 8;
  const uint8_t low = value & 0xFF;
  switch (type) {
    case et_dec_val:
      format_scaled(text, size, signed_value, 1, 0.1L);
      break;
    case et_cent_val:
      format_scaled(text, size, signed_value, 2, 0.01L);
      break;
    case et_mil_val:
      format_scaled(text, size, signed_value, 3, 0.001L);
      break;
    case et_byte:
      snprintf(text, size, "%d", static_cast<int8_t>(low));
      break;
    case et_bool:
      snprintf(text, size, "%s", value == 1 ? "on" : value == 0 ? "off" : "?");
      break;
    case et_little_bool:
      snprintf(text, size, "%s", value == 0x0100 ? "on" : value == 0 ? "off" : "?");
      break;
    case et_little_endian:
      // 0x3412 becomes 0x12 * 256 + 0x34, which is 4660; computed as int, the result never turns
      // negative.
      snprintf(text, size, "%d", low * 256 + high);
      break;
    case et_betriebsart:
      snprintf(text, size, "%s", operating_mode_text(high, low));
      break;
    case et_zeit:
      // The hour sits in the low byte: 0x1E07 gives "07:30".
      snprintf(text, size, "%2.2d:%2.2d", low, high);
      break;
    case et_datum:
      snprintf(text, size, "%2.2d.%2.2d.", high, low);
      break;
    case et_time_domain:
      format_time_domain(text, size, value, high, low);
      break;
    case et_dev_nr:
      // Values 0..127 stand for devices 1..128.
      if (value < 128) {
        snprintf(text, size, "%d", value + 1);
      } else {
        snprintf(text, size, "--");
      }
      break;
    case et_err_nr:
      format_error_number(text, size, value);
      break;
    case et_dev_id:
      snprintf(text, size, "%d-%2.2d", high, low);
      break;
    default:  // et_default, et_double_val, et_triple_val and unknown codes
      snprintf(text, size, "%d", signed_value);
      break;
  }
}

// Grammar: number ":" number, each number as parse_int64 reads it.
// Examples: "24:00" gives 24 and 0; "7:5" gives 7 and 5; "0x0A:0" gives 10 and 0.
bool parse_hour_minute(const char*& cursor, int& hour, int& minute) {
  int64_t hour_read = 0;
  int64_t minute_read = 0;
  if (!parse_int64(cursor, hour_read)) return false;
  if (*cursor != ':') return false;
  ++cursor;
  if (!parse_int64(cursor, minute_read)) return false;

  // Checked at full width, so a huge number never wraps into range.
  const bool end_of_day = hour_read == 24 && minute_read == 0;
  const bool in_day = hour_read >= 0 && hour_read < 24 && minute_read >= 0 && minute_read <= 59;
  if (!end_of_day && !in_day) return false;
  // The casts lose nothing here, as both numbers have passed the range test.
  hour = static_cast<int>(hour_read);
  minute = static_cast<int>(minute_read);
  return true;
}
