#pragma once

#include <cstdint>

#include "protocol/build_variant.h"
#include "protocol/cs_telegram.h"

inline namespace QUENDEL_VARIANT {

// The request kind of a telegram (cs_kind). The console programs take any telegram not
// sent from ComfortSoft's group as invalid; the window bridges make that test themselves.
int cs_classify(const uint8_t telegram[12]);

}  // namespace QUENDEL_VARIANT
