#pragma once

#include <exception>

#include "bridge/bridge_port.h"
#include "bridge/device_side_kind.h"
#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// Where the console bridge and the window bridge differ, one function per difference, each
// defined in build_policy_console.cpp and build_policy_window.cpp. A leaf of the bridge
// module: it builds on the port and the device-side kind only.

// A new bridge port, no port opened yet. The window bridge's port stamps its monitor
// events with the time.
BridgePort* new_bridge_port();

// Whether the port is open.
bool port_is_open(BridgePort& port);

// The window bridge reports a write still pending after its wait in the port's monitor
// window, not in an error box; the console bridge has neither.
void hide_late_write_errors();

// Lets the window handle its pending messages (Stopp, filters, log box); the console
// bridge has no window.
void process_messages();

// A pass of the request/answer branch found nothing waiting on the port. The console bridge
// waits for input, a stop, or its next look at CTS. The window bridge waits inside the
// window's message processing for a message, input or a time limit; where it watches CTS
// (Simulation) it also wakes for a change that the device reports, or looks again after 1 ms
// where the device has CTS but tells no change; a device without modem lines needs neither.
void idle_until_input(BridgePort& port, DeviceSide side);

// Whether the port can take a byte now without waiting in its write. The console bridge
// writes as bytes come; the window bridge passes a byte on only when the port has room, so
// that a peer that does not read cannot hold the window in a write.
bool port_can_take(BridgePort& port);

// A pass could not pass its bytes on, the port having no room: the window bridge waits for
// room, a window message or a time limit (the console bridge never finds a port full).
void idle_until_room(BridgePort& port);

// Starts watching the port's CTS for changes where the device tells them (window bridge; the
// console bridge looks at CTS on its own clock).
void watch_cts_changes(BridgePort& port);

// One direction of the forwarding branch, for its idle wait: `blocked` when `to` had no room
// for the bytes waiting on `from`.
struct ForwardWait {
  BridgePort& from;
  BridgePort& to;
  bool blocked;
};

// A pass of the forwarding branch found nothing to pass on: waits for input on a direction's
// `from` port (for room on its `to` port when it is blocked), a window message, or limit_ms
// (-1: no limit). A port without a descriptor, or one that reads as ready with nothing to
// read (a line hung up), keeps the pace of a pass a millisecond, as does the console bridge.
void idle_forwarding(const ForwardWait& first, const ForwardWait& second, int limit_ms);

// Renders a port's monitor ring into its monitor window; the console bridge has none.
void refresh_monitor(BridgePort& port);

// Whether the loop watches ComfortSoft's CTS on this side: the console bridge on every
// side, the window bridge in Simulation only.
bool watches_cts(DeviceSide side);

// ComfortSoft's CTS changed to `on`. The console bridge lets RTS and DTR follow it; the
// window bridge sends two 0x00 bytes when it turns on.
void follow_cts(BridgePort& port, bool on);

// Whether a bridge run is asked to end: the Stopp button's flag, and in the console bridge
// also Ctrl+C or SIGTERM, so that the port is closed in order.
bool stop_asked();

// Shows an exception that left a device call (window build: the toolkit's exception box).
void show_device_exception(const std::exception& error);

// Runs one device call. The window bridge catches an exception that leaves it, shows it,
// runs `after_exception` and reports failure; the console bridge runs the call bare.
template <class Call, class AfterException>
bool guarded_device_call(Call call, AfterException after_exception) {
  if constexpr (console_build) {
    (void)after_exception;
    return call();
  } else {
    try {
      return call();
    } catch (const std::exception& error) {
      show_device_exception(error);
      after_exception();
      return false;
    }
  }
}

}  // namespace QUENDEL_VARIANT
