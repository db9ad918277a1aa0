#pragma once

#include <cstdint>
#include <cstdio>

#include "bridge/bridge_port.h"
#include "bridge/device_side_kind.h"
#include "bridge/stop_flag.h"
#include "comm/kcan_elster.h"
#include "comm/ktcp_client.h"
#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// The bridge module's process-wide state (and stop_flag). Used from one thread only.
extern DeviceSide device_side;
extern KCanElster* can_elster;     // dsCan232, between open and close of the device side
extern BridgePort* cs_port;        // faces ComfortSoft; created once, lives for the program
extern BridgePort* second_port;    // dsNullModem: faces the optical interface
extern KCanElster* usbtin_elster;  // USBtin simulation link; made by open_usbtin_link
extern KTcpCanClient can_server_link;

// The ComfortSoft line: 2400 baud, even parity, two stop bits, DTR and RTS on.
void create_cs_port(BridgePort*& slot);
void create_comfortsoft_port();
void create_second_port();

// Opens cs_port (by its number when above 0, else by its device name); on failure the
// device side is closed again.
bool open_cs_port(std::int32_t port_number);
bool open_device_side(DeviceSide side, std::int32_t port_number, std::int32_t timeout_ms,
                      const char* host, bool binary_protocol);
void close_device_side();

// One request telegram to the device side and its answer; false when no answer came.
bool transfer_request(const std::uint8_t request[12], std::uint8_t answer[12]);
// Writes the answer to ComfortSoft; with `show` also the "recv CS" line.
void reply_to_cs(const std::uint8_t answer[12], bool show);

void destroy_bridge_objects();

// The USBtin simulation link: a KCan232 playing the adapter on COM<port_number>, to whose
// host usbtin_send sends frames. It lives until the device side is closed.
bool open_usbtin_link(std::int32_t port_number);
// Sends the frame over the USBtin simulation link; nothing while there is none.
void usbtin_send(const KCanFrame& frame);

}  // namespace QUENDEL_VARIANT
