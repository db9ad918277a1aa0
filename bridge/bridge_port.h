#pragma once

#include "comm/kcomm.h"

// The serial port class of the bridge's two ports. The console bridge uses the plain port;
// the window bridge puts the Comm unit's port with its monitor window here once that unit
// exists, and until then builds on the plain port as well.
using BridgePort = KComm;

// RTS, then DTR, then the settings applied.
void set_rts_dtr(BridgePort& port, bool on);
