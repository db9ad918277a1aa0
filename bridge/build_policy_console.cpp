// The console bridge's side of the build policy: the plain port, no window, no monitor.
#include <cstdio>

#include "bridge/build_policy.h"
#include "bridge/stop_flag.h"
#include "platform/stop_signal.h"

inline namespace QUENDEL_VARIANT {

BridgePort* new_bridge_port() { return new BridgePort(); }

bool port_is_open(BridgePort& port) { return port.IsOpen(); }

void hide_late_write_errors() {}

void process_messages() {}

void with_run_wait(const std::function<void(WaitClock&)>& run) { run(system_wait_clock()); }

int output_fd(BridgePort&) { return -1; }

void refresh_monitor(BridgePort&) {}

bool watches_cts(DeviceSide) { return true; }

void follow_cts(BridgePort& port, bool on) { set_rts_dtr(port, on); }

bool stop_asked() { return stop_flag || stop_signal_received(); }

void show_device_exception(const std::exception& error) { std::printf("%s\n", error.what()); }

}  // namespace QUENDEL_VARIANT
