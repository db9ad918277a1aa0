#include "comm/kcomm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/monitor_code.h"
#include "platform/sys_error.h"

void print_last_error(int code) {
  if (const char* text = system_error_text(code)) {
    std::printf("%s\n", text);
  } else {
    std::printf("GetLastError: %d\n", code);
  }
}

namespace {

// A failing call is printed; one that repeats in a run of failures only when the run begins.
// A write that a stop ended is no fault and is not printed.
void print_failure(int error, bool repeated) {
  if (!repeated && error != ECANCELED) print_last_error(error);
}

}  // namespace

KComm::KComm() : KComm(make_serial_device()) {}

KComm::KComm(std::unique_ptr<SerialDevice> device)
    : port_core_(
          std::move(device), [this](std::uint32_t code) { PutMonitorBuffer(code); },
          print_failure) {}

KComm::~KComm() { ExitCOM(); }

void KComm::PutMonitorBuffer(std::uint32_t) {}
void KComm::NewScreenSize(std::int32_t, std::int32_t) {}
void KComm::SetTimerInterval(std::int32_t) {}
void KComm::Show() {}
void KComm::write(const char*) {}
void KComm::writeln() {}
void KComm::WriteChar(char) {}
void KComm::WriteNow() {}

bool KComm::IsOpen() const { return port_core_.IsOpen(); }

bool KComm::InitCOM() {
  bool result = true;
  InCount = 0;
  InPos = 0;
  ExitCOM();
  if (ComPortNr != 0 || DeviceName[0] != '\0') {
    char name[sizeof DeviceName];
    if (DeviceName[0] != '\0' && std::strlen(DeviceName) < 8) {
      std::snprintf(name, sizeof name, "%s", DeviceName);
    } else {
      std::snprintf(name, sizeof name, "COM%d", ComPortNr);
    }
    if (port_core_.Open(name)) {
      SetEventMask(EventMask);
    } else {
      result = false;
    }
  }
  if (IsOpen()) {
    if (SetComParameters()) {
      PutMonitorBuffer(monitor_open | static_cast<std::uint32_t>(Baudrate));
    } else {
      ExitCOM();
    }
  }
  return result;
}

void KComm::ExitCOM() {
  if (!port_core_.Close(Dcb)) return;
  unsent_.clear();
  PutMonitorBuffer(monitor_close | static_cast<std::uint32_t>(Baudrate));
}

bool KComm::SetComParameters() {
  if (!IsOpen()) return true;
  Dcb.baudrate = Baudrate;
  Dcb.data_bits = Bits;
  Dcb.parity = Parity;
  Dcb.stop_bits = StopBits;
  Dcb.dtr = DTR & 3;
  Dcb.rts = RTS;
  Dcb.rts_cts_flow = RtsFlowControl;
  return port_core_.Configure(Dcb);
}

void KComm::SetComPortNr(std::int32_t number) {
  ExitCOM();
  if (number >= 0 && number <= 15) ComPortNr = number;
}

void KComm::SetBaudrate(std::int32_t rate) {
  ExitCOM();
  Baudrate = rate;
}

void KComm::SetDeviceName(const char* name) {
  if (name == nullptr) {
    DeviceName[0] = '\0';
  } else if (std::strlen(name) < sizeof DeviceName - 1) {
    std::snprintf(DeviceName, sizeof DeviceName, "%s", name);
  }
}

void KComm::SetDTR(std::uint8_t code) {
  DTR = code;
  SetComParameters();
  if (IsOpen()) PutMonitorBuffer(monitor_control | monitor_dtr | DTR);
}

void KComm::SetRTS(bool on) {
  RTS = on;
  SetComParameters();
  if (IsOpen()) PutMonitorBuffer(monitor_control | monitor_rts | (RTS ? 1u : 0u));
}

void KComm::SetParity(std::int32_t code) {
  Parity = code;
  SetComParameters();
  if (IsOpen()) PutMonitorBuffer(monitor_control | monitor_parity | (code & 15));
}

void KComm::SetStopBits(std::int32_t code) {
  StopBits = code;
  SetComParameters();
  if (IsOpen()) PutMonitorBuffer(monitor_control | monitor_stop_bits | (code & 15));
}

bool KComm::SetRtsFlowControl(bool on) {
  RtsFlowControl = on;
  return SetComParameters();
}

std::int32_t KComm::ReadFromCOM() { return port_core_.Read(); }

bool KComm::WriteBufferToCOM(const std::uint8_t* data, std::int32_t length) {
  if (length <= 0 || data == nullptr || !IsOpen()) return false;
  if (RtsFlowControl) {
    // Under the handshake each byte waits for CTS on its own.
    for (std::int32_t i = 0; i < length; ++i) {
      PutMonitorBuffer(monitor_byte_sent | data[i]);
      if (!WriteBytes(data + i, 1)) return false;
    }
    return true;
  }
  for (std::int32_t i = 0; i < length; ++i) PutMonitorBuffer(monitor_byte_sent | data[i]);
  return WriteBytes(data, length);
}

// A buffer (a telegram, an adapter line) goes out whole or not at all, so that the reader
// never sees one torn and every later one shifted. One that the line does not start taking
// within the device's wait is dropped whole. Of one that the line took in part, the rest is
// kept and goes out first with the next write; a buffer that finds that rest still not
// taken is dropped whole. Either way the call fails.
bool KComm::WriteBytes(const std::uint8_t* data, std::int32_t length) {
  if (!WriteUnsent()) return false;
  int written = 0;
  port_core_.Write(data, length, written);
  if (written > 0 && written < length) unsent_.assign(data + written, data + length);
  return written == length;
}

bool KComm::WriteUnsent() {
  if (unsent_.empty()) return true;
  int written = 0;
  port_core_.Write(unsent_.data(), static_cast<int>(unsent_.size()), written);
  unsent_.erase(unsent_.begin(), unsent_.begin() + written);
  return unsent_.empty();
}

// Line events are not watched on Linux; the system only ever installs the empty set, with
// which no wait is started.
void KComm::SetEventMask(std::uint8_t events) {
  EventMask = events;
  LastEvent = 0;
  if (IsOpen() && EventMask != 0) WaitCommEvent();
}

std::uint32_t KComm::WaitCommEvent() { return 0; }

bool KComm::WriteToCOM(std::uint8_t byte) { return WriteBufferToCOM(&byte, 1); }

std::uint32_t KComm::GetCommModemStatus() {
  std::uint32_t status = 0;
  port_core_.ModemLines(status);
  return status;
}

int KComm::InputFd() const { return port_core_.InputFd(); }

int KComm::GoneFd() const { return port_core_.GoneFd(); }

bool KComm::ReportIfGone() { return port_core_.ReportIfGone(); }

bool KComm::CTS() { return port_core_.ModemLineOn(MS_CTS_ON); }

std::int32_t KComm::SendBreak(std::int32_t ms) {
  if (!IsOpen()) return 0;
  port_core_.HoldBreak(ms);
  PutMonitorBuffer(monitor_control | monitor_break);
  return ms > 0 ? ms : 0;
}

void KComm::WatchModemChanges() { port_core_.WatchModemChanges(); }

ModemChanges KComm::ModemChangesKnown() const { return port_core_.ModemChangesKnown(); }

int KComm::ModemChangeFd() const { return port_core_.ModemChangeFd(); }
