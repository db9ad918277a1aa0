/*
 * Carries a 12-byte request to the selected device side and brings its answer back.
 * open_device_side records the choice in device_side, which then steers transfer_request, through
 * dispatch_request, and reply_to_cs. Ports and adapters hang on global pointers where null means
 * not created; closing and destroying reset the pointers they delete. create_comfortsoft_port has
 * to run before open_cs_port, which uses cs_port without a null check.
 */
#include "bridge/device_side.h"

#include <cstdio>
#include <cstring>

#include "bridge/build_policy.h"
#include "bridge/telegram_log.h"
#include "platform/wait_clock.h"
#include "protocol/cs_classify.h"
#include "protocol/cs_telegram.h"
#include "protocol/scan_table.h"

inline namespace QUENDEL_VARIANT {

namespace {

constexpr std::uint16_t adapter_own_id = 0x700;
constexpr int simulated_answer_ms = 50;
constexpr int simulated_silence_ms = 100;

// The classification the device side goes by: only ComfortSoft's group sends requests.
int request_kind(const std::uint8_t request[12]) {
  // A request whose first byte is another group counts as cs_invalid without being classified.
  return request[0] == comfortsoft_group ? cs_classify(request) : cs_invalid;
}

bool transfer_simulated(const std::uint8_t request[12], std::uint8_t answer[12]) {
  const bool answered = simulate_cs_request(request, answer);
  // A write with a 16-bit index is acknowledged whatever the table holds.
  if (answered && request_kind(request) == cs_write_long) cs_ack(answer, true);
  // The caller is held in both cases: 50 ms with an answer, 100 ms without.
  system_wait_clock().Sleep(answered ? simulated_answer_ms : simulated_silence_ms);
  return answered;
}

// Request and reply pass through the adapter's own TxFrame and RxFrame. A failing step ends the
// transfer, so RxFrame is converted only after SendRequest succeeded.
bool transfer_over_adapter(const std::uint8_t request[12], std::uint8_t answer[12]) {
  if (can_elster == nullptr) return false;
  if (!cs_to_frame(request, can_elster->TxFrame)) return false;
  if (!can_elster->SendRequest(1, true, 50)) return false;
  return frame_to_cs(can_elster->RxFrame, answer);
}

bool dispatch_request(const std::uint8_t request[12], std::uint8_t answer[12]) {
  switch (device_side) {
    // Counts as success with answer left untouched; reply_to_cs writes nothing to ComfortSoft on
    // this side.
    case dsNullModem:
      return true;
    case dsCanServer:
      return can_server_link.Transfer(request, answer);
    case dsCan232:
      return transfer_over_adapter(request, answer);
    case dsSimulation:
      return transfer_simulated(request, answer);
  }
  return false;
}

struct PortName {
  char text[16];
};

// Even the longest number fits: COM-2147483648 takes 14 characters and a terminator. The name is
// returned by value, so its text lasts only to the end of the calling expression.
PortName com_name(std::int32_t port_number) {
  PortName name;
  std::snprintf(name.text, sizeof name.text, "COM%d", port_number);
  return name;
}

// When Init fails, the object stays in can_elster until it is closed or destroyed.
bool open_adapter_side(std::int32_t port_number) {
  can_elster = new KCanElster();
  if (!can_elster->Init(com_name(port_number).text, adapter_own_id)) return false;
  can_elster->Trace = true;
  can_elster->Resume();
  return true;
}

// The link keeps its host when it is given one too long to hold, and would go on talking to
// the server named before; such a text names no server, as a name that does not resolve.
const char* host_the_link_can_hold(const char* host) {
  constexpr std::size_t longest_host = sizeof can_server_link.Host - 2;
  return host != nullptr && std::strlen(host) > longest_host ? "" : host;
}

// Reports true whatever the host is, so true does not mean that the server was reached.
bool open_can_server_side(std::int32_t timeout_ms, const char* host, bool binary_protocol) {
  can_server_link.ReceiveTimeout = timeout_ms;
  can_server_link.SetHost(host_the_link_can_hold(host));
  can_server_link.SetPort(can_server_port);
  can_server_link.BinaryProtocol = binary_protocol;
  can_server_link.Trace = true;
  can_server_link.CheckLeadingCR = false;
  return true;
}

bool open_null_modem_side(std::int32_t port_number) {
  // A second port that still exists is reused and only gets the new number.
  if (second_port == nullptr) create_second_port();
  return guarded_device_call(
      [port_number] {
        second_port->SetComPortNr(port_number);
        return second_port->InitCOM();
      },
      [] {});
}

}  // namespace

bool stop_flag = false;
DeviceSide device_side = dsSimulation;
KCanElster* can_elster = nullptr;
BridgePort* cs_port = nullptr;
BridgePort* second_port = nullptr;
KCanElster* usbtin_elster = nullptr;
KTcpCanClient can_server_link;

// The slot is the global pointer itself, so one setup serves both ports. It opens nothing: InitCOM
// follows in the open functions.
void create_cs_port(BridgePort*& slot) {
  slot = new_bridge_port();
  slot->SetDTR(1);
  slot->SetRTS(true);
  slot->SetParity(cs_line_parity);
  slot->SetStopBits(cs_line_stop_bits);
  slot->SetBaudrate(cs_line_baudrate);
  slot->SetRtsFlowControl(false);
  slot->NewScreenSize(90, 2000);
  slot->SetTimerInterval(10);
  hide_late_write_errors();
}

void create_comfortsoft_port() { create_cs_port(cs_port); }

void create_second_port() { create_cs_port(second_port); }

bool open_cs_port(std::int32_t port_number) {
  // A stop left from an earlier run would otherwise end the new one.
  stop_flag = false;
  // Zero or a negative number keeps the number the port already has.
  if (port_number > 0) cs_port->SetComPortNr(port_number);
  // The result is dropped on purpose, since the port's own state decides on the next line.
  guarded_device_call([] { return cs_port->InitCOM(); }, [] {});
  if (port_is_open(*cs_port)) return true;
  cs_port->Show();
  cs_port->write(" serielle Schnittstelle konnte nicht geoeffnet werden!  ");
  close_device_side();
  return false;
}

bool open_device_side(DeviceSide side, std::int32_t port_number, std::int32_t timeout_ms,
                      const char* host, bool binary_protocol) {
  // Set before the opening, so it names the new side even when that fails.
  device_side = side;
  switch (side) {
    case dsCan232:
      return open_adapter_side(port_number);
    case dsCanServer:
      return open_can_server_side(timeout_ms, host, binary_protocol);
    case dsNullModem:
      return open_null_modem_side(port_number);
    case dsSimulation:
      return true;
  }
  return false;
}

// cs_port is only closed and can be opened again, while the other objects are deleted. Their
// pointers become null, so a second call skips them.
void close_device_side() {
  if (cs_port != nullptr) cs_port->ExitCOM();
  if (can_elster != nullptr) {
    can_elster->Stop();
    delete can_elster;
    can_elster = nullptr;
  }
  if (second_port != nullptr) {
    second_port->ExitCOM();
    delete second_port;
    second_port = nullptr;
  }
  if (usbtin_elster != nullptr) {
    usbtin_elster->Stop();
    system_wait_clock().Sleep(1000);
    delete usbtin_elster;
    usbtin_elster = nullptr;
  }
}

// When the window build catches an exception, closing cs_port also ends the bridge loop, which
// runs while that port is open. In the console build the exception passes on to the caller.
bool transfer_request(const std::uint8_t request[12], std::uint8_t answer[12]) {
  return guarded_device_call([&] { return dispatch_request(request, answer); },
                             [] {
                               if (device_side == dsCanServer) can_server_link.Disconnect();
                               cs_port->ExitCOM();
                             });
}

// The log line depends on show alone, so it can appear even where nothing is written.
void reply_to_cs(const std::uint8_t answer[12], bool show) {
  if (device_side != dsNullModem) cs_port->WriteBufferToCOM(answer, cs_telegram_size);
  if (show) log_recv_cs(answer);
}

void destroy_bridge_objects() {
  delete can_elster;
  can_elster = nullptr;
  delete cs_port;
  cs_port = nullptr;
  delete second_port;
  second_port = nullptr;
}

// An existing link is kept, whatever port_number says. After a failed start the pointer is null
// again, so a later call can retry.
bool open_usbtin_link(std::int32_t port_number) {
  if (usbtin_elster != nullptr) return true;
  usbtin_elster = new KCanElster();
  if (usbtin_elster->StartSimulation(com_name(port_number).text, true)) return true;
  delete usbtin_elster;
  usbtin_elster = nullptr;
  return false;
}

// Without a link the frame is dropped silently.
void usbtin_send(const KCanFrame& frame) {
  if (usbtin_elster != nullptr) usbtin_elster->Send(frame);
}

}  // namespace QUENDEL_VARIANT
