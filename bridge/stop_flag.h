#pragma once

#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// The bridge loop's stop: set by the window's Stopp button, cleared when the ComfortSoft
// port is opened. Process-wide, used from one thread only.
extern bool stop_flag;

}  // namespace QUENDEL_VARIANT
