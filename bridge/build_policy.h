#pragma once

#include <exception>
#include <functional>

#include "bridge/bridge_port.h"
#include "bridge/device_side_kind.h"
#include "platform/wait_clock.h"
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

// Runs `run` with the wait of one bridge run, which the run's loops wait through and count
// their passes by. The window bridge waits in the window's event loop, so that a window event
// ends a wait as input does; the console bridge in the system's wait, which a stop (Ctrl+C,
// SIGTERM) ends too.
void with_run_wait(const std::function<void(WaitClock&)>& run);

// The descriptor that turns writable when the port has room for a byte. The window bridge
// passes a byte on only when the port has room, so that a peer that does not read cannot hold
// the window in a write; the console bridge writes as bytes come (-1).
int output_fd(BridgePort& port);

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
