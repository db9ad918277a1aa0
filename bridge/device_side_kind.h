#pragma once

#include <cstdint>

#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// What the bridge talks to on the heat pump's side; the value is the item index of the
// window's device list.
enum DeviceSide : std::uint8_t {
  dsNullModem = 0,   // the real optical interface on a second port, bytes forwarded both ways
  dsCanServer = 1,   // a CAN server over TCP, one connection per telegram
  dsCan232 = 2,      // an SLCAN adapter on a serial port
  dsSimulation = 3,  // answers from the scan table
};

}  // namespace QUENDEL_VARIANT
