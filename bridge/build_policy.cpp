#include "bridge/build_policy.h"

#include <cstdint>
#include <cstdio>

#include "bridge/stop_flag.h"
#include "platform/stop_signal.h"

// The window build hands these to the toolkit once it exists; until then there is
// no message queue to process.
void process_messages() {}

void refresh_monitor(BridgePort&) {}

bool watches_cts(DeviceSide side) { return console_build || side == dsSimulation; }

void follow_cts(BridgePort& port, bool on) {
  if constexpr (console_build) {
    set_rts_dtr(port, on);
  } else if (on) {
    const std::uint8_t two_zero_bytes[2] = {0x00, 0x00};
    port.WriteBufferToCOM(two_zero_bytes, 2);
  }
}

bool stop_asked() {
  if constexpr (console_build) return stop_flag || stop_signal_received();
  return stop_flag;
}

void show_device_exception(const std::exception& error) { std::printf("%s\n", error.what()); }
