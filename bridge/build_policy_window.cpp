// The window bridge's side of the build policy: the Comm unit's port with its monitor
// window, the toolkit's message processing and exception box.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/build_policy.h"
#include "bridge/stop_flag.h"
#include "platform/wait_clock.h"
#include "protocol/day_time.h"
#include "toolkit/application.h"
#include "units/comm_procs.h"

namespace {

// The longest an idle pass waits when nothing comes. No rule of the loop falls due at rest
// (input, room and reported CTS changes each end the wait): the limit only bounds a wait
// that no descriptor ends.
constexpr int idle_wait_ms = 1000;
// How often an idle pass looks at a CTS whose changes the device does not tell.
constexpr int cts_poll_ms = 1;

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
  // A device with no descriptor (a scripted one), or one that reads as ready with nothing to
  // read (a line hung up), keeps the pace of a pass a millisecond.
  if (input_fd < 0 || system_wait_clock().Readable(input_fd)) {
    system_wait_clock().Sleep(1);
    return;
  }
  int wake_fds[] = {input_fd, -1};
  int limit_ms = idle_wait_ms;
  if (watches_cts(side)) {
    switch (port.ModemChangesKnown()) {
      case ModemChanges::never:
        break;
      case ModemChanges::reported:
        wake_fds[1] = port.ModemChangeFd();
        break;
      case ModemChanges::polled:
        limit_ms = cts_poll_ms;
        break;
    }
  }
  Application->WaitForMessagesOrInput(wake_fds, {}, limit_ms);
}

bool port_can_take(BridgePort& port) { return system_wait_clock().Writable(port.OutputFd()); }

void idle_until_room(BridgePort& port) {
  const int output_fds[] = {port.OutputFd()};
  if (output_fds[0] < 0) {
    system_wait_clock().Sleep(1);
    return;
  }
  Application->WaitForMessagesOrInput({}, output_fds, idle_wait_ms);
}

void watch_cts_changes(BridgePort& port) { port.WatchModemChanges(); }

void idle_forwarding(const ForwardWait& first, const ForwardWait& second, int limit_ms) {
  int input_fds[2];
  int output_fds[2];
  std::size_t inputs = 0;
  std::size_t outputs = 0;
  for (const ForwardWait* direction : {&first, &second}) {
    const int fd = direction->blocked ? direction->to.OutputFd() : direction->from.InputFd();
    if (fd < 0 || (!direction->blocked && system_wait_clock().Readable(fd))) {
      system_wait_clock().Sleep(1);
      return;
    }
    if (direction->blocked) {
      output_fds[outputs++] = fd;
    } else {
      input_fds[inputs++] = fd;
    }
  }
  Application->WaitForMessagesOrInput(std::span<const int>(input_fds, inputs),
                                      std::span<const int>(output_fds, outputs), limit_ms);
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
