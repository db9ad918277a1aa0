#include "protocol/elster_table.h"

inline namespace QUENDEL_VARIANT {

int16_t elster_index_map[elster_index_count];

bool build_elster_index() {
  for (int16_t& row : elster_index_map) row = -1;
  // Only the first row of an index is ever found.
  for (int row = 0; row < elster_param_count; ++row) {
    int16_t& entry = elster_index_map[elster_param_table[row].index];
    if (entry == -1) entry = static_cast<int16_t>(row);
  }
  return true;
}

void init_elster_index() { build_elster_index(); }

namespace {

// Builds the map among the static initialisers, before main runs.
struct elster_index_start_up {
  elster_index_start_up() { init_elster_index(); }
};
const elster_index_start_up elster_index_built;

}  // namespace

int elster_row_of_index(uint16_t index) { return elster_index_map[index]; }

const elster_param* elster_entry_of_index(uint16_t index) {
  int row = elster_row_of_index(index);
  return row < 0 ? nullptr : &elster_param_table[row];
}

}  // namespace QUENDEL_VARIANT
