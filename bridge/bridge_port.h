#pragma once

#include "protocol/build_variant.h"

// The serial port class of the bridge's two ports: the plain port in the console bridge,
// the Comm unit's port with its monitor window in the window bridge.
#if QUENDEL_CONSOLE
#include "comm/kcomm.h"
using BridgePort = KComm;
#else
#include "units/tcomm.h"
using BridgePort = TComm;
#endif

inline namespace QUENDEL_VARIANT {

// RTS, then DTR, then the settings applied.
void set_rts_dtr(BridgePort& port, bool on);

}  // namespace QUENDEL_VARIANT
