// The console bridge's side of the build policy: the plain port, no window, no monitor.
#include <cstdio>

#include "bridge/build_policy.h"
#include "bridge/stop_flag.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"

namespace {

// CTS can change without a byte arriving: an idle loop looks at it this often.
constexpr int cts_look_ms = 200;

}  // namespace

inline namespace QUENDEL_VARIANT {

BridgePort* new_bridge_port() { return new BridgePort(); }

bool port_is_open(BridgePort& port) { return port.IsOpen(); }

void hide_late_write_errors() {}

void process_messages() {}

// A port without descriptor (a scripted device) has nothing to wait on: the loop looks again
// after 1 ms, as a polling loop does.
void idle_until_input(BridgePort& port, DeviceSide) {
  const int input = port.InputFd();
  system_wait_clock().Wait({&input, 1}, {}, input >= 0 ? cts_look_ms : 1);
}

bool port_can_take(BridgePort&) { return true; }

void idle_until_room(BridgePort&) { system_wait_clock().Sleep(1); }

void watch_cts_changes(BridgePort&) {}

void idle_forwarding(const ForwardWait&, const ForwardWait&, int) { system_wait_clock().Sleep(1); }

void refresh_monitor(BridgePort&) {}

bool watches_cts(DeviceSide) { return true; }

void follow_cts(BridgePort& port, bool on) { set_rts_dtr(port, on); }

bool stop_asked() { return stop_flag || stop_signal_received(); }

void show_device_exception(const std::exception& error) { std::printf("%s\n", error.what()); }

}  // namespace QUENDEL_VARIANT
