#pragma once

#include "bridge/bridge_port.h"
#include "platform/wait_clock.h"
#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// How a pass of the bridge loop that found nothing to do waits, in both builds: through the
// run's clock, until input, room, a change of CTS or the limit.

// The longest an idle wait lasts. Nothing falls due at rest (input, room and reported changes
// of CTS each end the wait): the limit only bounds a wait that no descriptor ends.
inline constexpr int idle_wait_ms = 1000;
// How often an idle pass looks at a CTS whose changes the device does not tell. A device
// without modem lines (a pseudo-terminal) is not looked at: its CTS cannot change.
inline constexpr int cts_look_ms = 1;

// Whether the port can take a byte now without waiting in its write.
bool port_can_take(WaitClock& clock, BridgePort& port);

// Waits for input on the port or the idle limit; where `cts` is watched also for a change
// of the port's CTS: reported by the device, or looked at again after cts_look_ms.
void wait_for_input(WaitClock& clock, BridgePort& port, bool cts);

// Waits for room on the port or the idle limit.
void wait_for_room(WaitClock& clock, BridgePort& port);

}  // namespace QUENDEL_VARIANT
