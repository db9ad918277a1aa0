#include "comm/kcomm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/monitor_code.h"
#include "platform/serial_port_name.h"
#include "platform/sys_error.h"
#include "platform/wait_clock.h"

void print_last_error(int code) {
  if (const char* text = system_error_text(code)) {
    std::printf("%s\n", text);
  } else {
    std::printf("GetLastError: %d\n", code);
  }
}

KComm::KComm() : KComm(make_serial_device()) {}

KComm::KComm(std::unique_ptr<SerialDevice> device) : Port(std::move(device)) {}

KComm::~KComm() { ExitCOM(); }

void KComm::PutMonitorBuffer(std::uint32_t) {}
void KComm::NewScreenSize(std::int32_t, std::int32_t) {}
void KComm::SetTimerInterval(std::int32_t) {}
void KComm::Show() {}
void KComm::write(const char*) {}
void KComm::writeln() {}
void KComm::WriteChar(char) {}
void KComm::WriteNow() {}

bool KComm::IsOpen() const { return Port->is_open() && !gone_; }

// True when the call failed. A device that is gone is reported once, and the port counts as
// closed from then on; a write that a stop ended is no fault and is not printed; any other
// error is printed when a run of failures with it begins.
bool KComm::Failed(int error, int& run) {
  if (error == 0) {
    run = 0;
    return false;
  }
  if (error == ECANCELED) return true;
  if (serial_device_gone(error)) {
    if (!gone_.exchange(true)) print_last_error(error);
    return true;
  }
  if (error != run) print_last_error(error);
  run = error;
  return true;
}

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
    if (int error = Port->open(serial_port_path(name).c_str())) {
      print_last_error(error);
      result = false;
    } else {
      SetEventMask(EventMask);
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
  if (!Port->is_open()) return;
  // Drops DTR and RTS; on Linux RTS is free only without the RTS/CTS handshake. A device that
  // is gone has no lines left to drop.
  Dcb.dtr = 0;
  Dcb.rts = false;
  Dcb.rts_cts_flow = false;
  if (!gone_) {
    if (int error = Port->configure(Dcb)) print_last_error(error);
  }
  if (int error = Port->close()) print_last_error(error);
  gone_ = false;
  unsent_.clear();
  line_errors_failure_ = queue_failure_ = read_failure_ = write_failure_ = status_failure_ = 0;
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
  if (int error = Port->configure(Dcb)) {
    // Settings are printed at every failure; only a device that is gone is told once.
    int settings_failure = 0;
    if (serial_device_gone(error)) {
      Failed(error, settings_failure);
    } else {
      print_last_error(error);
    }
    return false;
  }
  return true;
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

std::int32_t KComm::ReadFromCOM() {
  if (IsOpen() && InPos >= InCount) {
    if (std::int32_t line_error = RefillInBuffer(); line_error != 0) return line_error;
  }
  if (InPos < InCount) return InBuffer[InPos++];
  return read_nothing_waiting;
}

// Refills the used-up buffer with what is waiting; a line error is returned instead, and the
// waiting bytes are left for the next call.
std::int32_t KComm::RefillInBuffer() {
  std::uint32_t errors = 0;
  int waiting = 0;
  if (Failed(Port->line_errors(errors), line_errors_failure_)) {
    if (gone_) return 0;
  } else if (errors != 0) {
    PutMonitorBuffer(monitor_line_error | errors);
    return static_cast<std::int32_t>(read_line_error | errors);
  } else if (Failed(Port->queued_input(waiting), queue_failure_)) {
    waiting = 0;
  }
  // The queued count, cut to 99, only tells whether to read: the read takes up to a whole
  // buffer, so bytes that came after the count are taken too.
  if (waiting > 99) waiting = 99;
  int count = 0;
  if (waiting > 0) {
    if (Failed(Port->read(InBuffer, sizeof InBuffer, count), read_failure_)) count = 0;
  }
  InCount = count;
  InPos = 0;
  for (int i = 0; i < count; ++i) PutMonitorBuffer(monitor_byte_received | InBuffer[i]);
  return 0;
}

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
  Failed(Port->write(data, length, written), write_failure_);
  if (written > 0 && written < length) unsent_.assign(data + written, data + length);
  return written == length;
}

bool KComm::WriteUnsent() {
  if (unsent_.empty()) return true;
  int written = 0;
  Failed(Port->write(unsent_.data(), static_cast<int>(unsent_.size()), written), write_failure_);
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
  if (!IsOpen()) return 0;
  std::uint32_t status = 0;
  if (Failed(Port->modem_status(status), status_failure_)) return 0;
  return status;
}

int KComm::InputFd() const { return IsOpen() ? Port->input_fd() : -1; }

bool KComm::CTS() { return (GetCommModemStatus() & MS_CTS_ON) != 0; }

std::int32_t KComm::SendBreak(std::int32_t ms) {
  if (!IsOpen()) return 0;
  Port->set_break(true);
  if (ms > 0) {
    system_wait_clock().Sleep(ms);
  } else {
    ms = 0;
  }
  Port->set_break(false);
  PutMonitorBuffer(monitor_control | monitor_break);
  return ms;
}
