#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/build_variant.h"
#include "protocol/elster_types.h"
#include "protocol/kcan_frame.h"

// The built-in Elster parameter table and its index. The console build gives two rows
// another value type, so all of this is built once per variant.
inline namespace QUENDEL_VARIANT {

extern const elster_param elster_param_table[elster_param_count];

// Row number of the first table row of each Elster index, -1 for none. Built
// once at start-up, read-only afterwards.
extern int16_t elster_index_map[elster_index_count];

// Start-up entry, run among the static initialisers: builds the index map.
void init_elster_index();
bool build_elster_index();

int elster_row_of_index(uint16_t index);
const elster_param* elster_entry_of_index(uint16_t index);

// "NAME = value" for a long Elster frame (len 7) of a known index; otherwise
// "?" and false.
bool format_elster_frame(const KCanFrame& frame, char* text, size_t size);

}  // namespace QUENDEL_VARIANT
