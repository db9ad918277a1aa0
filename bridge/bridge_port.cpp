/*
 * Switches both outputs together and applies them last, in one go.
 */
#include "bridge/bridge_port.h"

inline namespace QUENDEL_VARIANT {

void set_rts_dtr(BridgePort& port, bool on) {
  port.SetRTS(on);
  port.SetDTR(on ? 1 : 0);
  port.SetComParameters();
}

}  // namespace QUENDEL_VARIANT
