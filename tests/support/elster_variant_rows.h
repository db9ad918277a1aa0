#pragma once

#include <cstdint>
#include <map>

#include "protocol/elster_table.h"

// The Elster table as the window build has it, for the tests of both builds: the rows per
// value type, and the rows whose type the console build gives otherwise.

struct ElsterVariantRow {
  std::uint16_t index;
  const char* name;
  elster_type window_type;
  elster_type console_type;
  const char* console_text_of_215;  // format_elster_frame's text for the value 215
};

// The two heat-pump flow temperatures, which the console programs show as plain numbers.
inline const ElsterVariantRow elster_variant_rows[] = {
    {0x0822, "VORLAUFISTTEMP_WP_IWS", et_dec_val, et_default, "VORLAUFISTTEMP_WP_IWS = 215"},
    {0x0823, "RUECKLAUFISTTEMP_WP_IWS", et_dec_val, et_default, "RUECKLAUFISTTEMP_WP_IWS = 215"},
};

inline const std::map<int, int> window_rows_of_type = {
    {et_default, 3116}, {et_dec_val, 54},       {et_cent_val, 1},    {et_mil_val, 6},
    {et_byte, 1},       {et_bool, 1},           {et_little_bool, 2}, {et_double_val, 18},
    {et_triple_val, 3}, {et_little_endian, 51}, {et_betriebsart, 1}, {et_zeit, 1},
    {et_datum, 1},      {et_time_domain, 315},  {et_dev_nr, 20},     {et_err_nr, 20},
    {et_dev_id, 1},
};

// The rows per type of the build these tests run in.
inline std::map<int, int> rows_of_type_of_this_build() {
  std::map<int, int> rows = window_rows_of_type;
  if (!console_build) return rows;
  for (const ElsterVariantRow& row : elster_variant_rows) {
    --rows[row.window_type];
    ++rows[row.console_type];
  }
  return rows;
}

inline std::map<int, int> rows_of_type_in_table() {
  std::map<int, int> rows;
  for (const elster_param& row : elster_param_table) ++rows[row.type];
  return rows;
}
