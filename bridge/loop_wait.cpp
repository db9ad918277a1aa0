#include "bridge/loop_wait.h"

#include "bridge/build_policy.h"

inline namespace QUENDEL_VARIANT {

bool port_can_take(WaitClock& clock, BridgePort& port) { return clock.Writable(output_fd(port)); }

void wait_for_input(WaitClock& clock, BridgePort& port, bool cts) {
  int readable[] = {port.InputFd(), -1};
  int limit_ms = idle_wait_ms;
  if (cts) {
    switch (port.ModemChangesKnown()) {
      case ModemChanges::never:
        break;
      case ModemChanges::reported:
        readable[1] = port.ModemChangeFd();
        break;
      case ModemChanges::polled:
        limit_ms = cts_look_ms;
        break;
    }
  }
  clock.Wait(readable, {}, limit_ms);
}

void wait_for_room(WaitClock& clock, BridgePort& port) {
  const int writable[] = {output_fd(port)};
  clock.Wait({}, writable, idle_wait_ms);
}

}  // namespace QUENDEL_VARIANT
