/*
 * Turns the bridge loop's idle moments into waits on the run's clock, using a port's input
 * descriptor for arriving bytes and its output descriptor for room.
 */
#include "bridge/loop_wait.h"

#include "bridge/build_policy.h"

inline namespace QUENDEL_VARIANT {

bool port_can_take(WaitClock& clock, BridgePort& port) { return clock.Writable(output_fd(port)); }

void wait_for_input(WaitClock& clock, BridgePort& port, CtsWatch& cts) {
  const int readable[] = {port.InputFd(), cts.ChangeFd()};
  clock.Wait(readable, {}, cts.WaitLimitMs(idle_wait_ms));
}

void wait_for_room(WaitClock& clock, BridgePort& port) {
  const int writable[] = {output_fd(port)};
  clock.Wait({}, writable, idle_wait_ms);
}

}  // namespace QUENDEL_VARIANT
