#pragma once

#include <cstdint>

#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// The device code ComfortSoft gets in answer to its identification telegram.
extern std::uint16_t kennwort;
// Failed GERAETE_ID reads per controller bucket (can_id_hash); never reset.
extern std::uint8_t device_id_failures[256];

// From a number in `text` (0..0xFFFF), else asked from the device side; false when no
// usable code came.
bool set_kennwort(const char* text);
// Walks the probe rows through the device side; 0 when none gave a usable value.
std::uint16_t query_kennwort();
// One Elster read from 0x680 through the device side.
bool request_from_device(std::uint16_t receiver, std::uint16_t index, std::uint16_t& value);

// A valid read of GERAETE_ID; `bucket` is set to the receiver's bucket in every case.
bool cs_is_device_id_read(const std::uint8_t telegram[12], int& bucket);
// A GERAETE_ID read to a bucket that already failed twice.
bool device_probe_blocked(const std::uint8_t telegram[12]);

}  // namespace QUENDEL_VARIANT
