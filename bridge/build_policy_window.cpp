// The window bridge's side of the build policy: the Comm unit's port with its monitor
// window, the toolkit's message processing and exception box.
#include <cstdint>

#include "bridge/build_policy.h"
#include "bridge/stop_flag.h"
#include "platform/input_wait.h"
#include "protocol/day_time.h"
#include "toolkit/application.h"
#include "units/comm_procs.h"

namespace {

// The longest an idle pass waits when nothing comes.
constexpr int idle_wait_ms = 200;

}  // namespace

inline namespace QUENDEL_VARIANT {

BridgePort* new_bridge_port() {
  BridgePort* port = new BridgePort(nullptr);
  port->TimeStampEvents = true;
  return port;
}

bool port_is_open(BridgePort& port) { return port.COM_INITIALISIERT(); }

void hide_late_write_errors() { HideError = true; }

void process_messages() { Application->ProcessMessages(); }

void idle_until_input(BridgePort& port, DeviceSide side) {
  const int input_fd = port.InputFd();
  // A device with no descriptor (a scripted one), or one that reads as ready with nothing
  // to read (a line hung up), keeps the pace of a pass a millisecond.
  if (watches_cts(side) || input_fd < 0 || input_ready(input_fd)) {
    sleep_ms(1);
    return;
  }
  Application->WaitForMessagesOrInput(input_fd, idle_wait_ms);
}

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
