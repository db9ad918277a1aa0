#pragma once

#include <cstdint>
#include <cstdio>

#include "bridge/bridge_port.h"
#include "comm/kcan_elster.h"
#include "comm/ktcp_client.h"

// What the bridge talks to on the heat pump's side; the value is the item index of the
// window's device list.
enum DeviceSide : std::uint8_t {
  dsNullModem = 0,   // the real optical interface on a second port, bytes forwarded both ways
  dsCanServer = 1,   // a CAN server over TCP, one connection per telegram
  dsCan232 = 2,      // an SLCAN adapter on a serial port
  dsSimulation = 3,  // answers from the scan table
};

// The bridge module's process-wide state. Used from one thread only.
extern bool stop_flag;
extern DeviceSide device_side;
extern KCanElster* can_elster;     // dsCan232, between open and close of the device side
extern BridgePort* cs_port;        // faces ComfortSoft; created once, lives for the program
extern BridgePort* second_port;    // dsNullModem: faces the optical interface
extern KCanElster* usbtin_elster;  // USBtin simulation link; nothing creates it
extern KTcpCanClient can_server_link;

// The ComfortSoft line: 2400 baud, even parity, two stop bits, DTR and RTS on.
void create_cs_port(BridgePort*& slot);
void create_comfortsoft_port();
void create_second_port();

// RTS, then DTR, then the settings applied.
void set_rts_dtr(BridgePort& port, bool on);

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
void usbtin_send(const KCanFrame& frame);
