#pragma once

#include "platform/wait_clock.h"
#include "tools/frameferry/frameferry_args.h"

// The whole program after its command line: banner, both ports, the device-code query on
// the bus, then the relay until the receive thread ends or a stop signal arrives.
// 0 after the relay, -1 after the usage text or when a device did not open. The pause after
// the query and the relay's pauses and idle waits go through `clock`.
int run_frameferry(const FrameferryArgs& args, WaitClock& clock);
