// The window bridge's side of the build policy: the Comm unit's port with its monitor
// window, the toolkit's message processing and exception box.
#include <cstdint>

#include "bridge/build_policy.h"
#include "bridge/stop_flag.h"
#include "toolkit/application.h"
#include "toolkit/event_loop_wait.h"
#include "units/comm_procs.h"

inline namespace QUENDEL_VARIANT {

BridgePort* new_bridge_port() {
  BridgePort* port = new BridgePort(nullptr);
  port->TimeStampEvents = true;
  return port;
}

bool port_is_open(BridgePort& port) { return port.COM_INITIALISIERT(); }

void hide_late_write_errors() { HideError = true; }

void process_messages() { Application->ProcessMessages(); }

void with_run_wait(const std::function<void(WaitClock&)>& run) {
  EventLoopWait wait;
  run(wait);
}

int output_fd(BridgePort& port) { return port.OutputFd(); }

void refresh_monitor(BridgePort& port) { port.CommMonitor(); }

bool watches_cts(DeviceSide side) { return side == dsSimulation; }

void follow_cts(BridgePort& port, bool on) {
  if (!on) return;
  const std::uint8_t two_zero_bytes[2] = {0x00, 0x00};
  port.WriteBufferToCOM(two_zero_bytes, 2);
}

bool stop_asked() { return stop_flag; }

void show_device_exception(const std::exception& error) { Application->ShowException(error); }

}  // namespace QUENDEL_VARIANT
