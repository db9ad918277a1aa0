#pragma once

#include "bridge/bridge_port.h"
#include "bridge/cts_watch.h"
#include "platform/wait_clock.h"
#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// How a pass of the bridge loop that found nothing to do waits, in both builds: through the
// run's clock, until input, room, a change of CTS or the limit.

// The longest an idle wait lasts. Nothing falls due at rest (input, room and reported changes
// of CTS each end the wait): the limit only bounds a wait that no descriptor ends.
inline constexpr int idle_wait_ms = 1000;

// Whether the port can take a byte now without waiting in its write.
bool port_can_take(WaitClock& clock, BridgePort& port);

// Waits for input on the port, for what `cts` waits for its next change (its descriptor, or
// its next look), or the idle limit.
void wait_for_input(WaitClock& clock, BridgePort& port, CtsWatch& cts);

// Waits for room on the port or the idle limit.
void wait_for_room(WaitClock& clock, BridgePort& port);

}  // namespace QUENDEL_VARIANT
