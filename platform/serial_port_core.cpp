#include "platform/serial_port_core.h"

#include <cerrno>

#include "platform/monitor_code.h"
#include "platform/serial_codes.h"
#include "platform/serial_port_name.h"
#include "platform/wait_clock.h"

namespace {

// Calls that loops make again and again, whose repeating error is one run of failures.
bool made_by_loops(SerialCall call) {
  return call == SerialCall::line_errors || call == SerialCall::queued_input ||
         call == SerialCall::read || call == SerialCall::write || call == SerialCall::modem_status;
}

}  // namespace

SerialPortCore::SerialPortCore(std::unique_ptr<SerialDevice> device, CodeStore store_code,
                               FailureReport report_failure)
    : device_(std::move(device)),
      store_code_(std::move(store_code)),
      report_failure_(std::move(report_failure)) {}

void SerialPortCore::StartAfresh() {
  gone_ = false;
  failure_runs_.fill(0);
}

bool SerialPortCore::Check(SerialCall call, int error) {
  int& run = failure_runs_[static_cast<std::size_t>(call)];
  if (error == 0) {
    run = 0;
    return true;
  }
  if (serial_device_gone(error)) {
    if (!gone_.exchange(true)) report_failure_(error, false);
    return false;
  }
  const bool repeated = made_by_loops(call) && error == run;
  run = error;
  report_failure_(error, repeated);
  return false;
}

bool SerialPortCore::Open(const char* name) {
  StartAfresh();
  return Check(SerialCall::open, device_->open(serial_port_path(name).c_str()));
}

bool SerialPortCore::Configure(const SerialSettings& settings) {
  return Check(SerialCall::settings, device_->configure(settings));
}

bool SerialPortCore::Close(SerialSettings& settings) {
  if (!device_->is_open()) return false;
  // Drops DTR and RTS; on Linux RTS is free only without the RTS/CTS handshake. A device that
  // is gone has no lines left to drop.
  settings.dtr = 0;
  settings.rts = false;
  settings.rts_cts_flow = false;
  if (!gone_) Configure(settings);
  Check(SerialCall::close, device_->close());
  StartAfresh();
  return true;
}

std::int32_t SerialPortCore::Read() {
  if (IsOpen() && InPos >= InCount) {
    if (const std::uint32_t errors = RefillInBuffer(); errors != 0) {
      return static_cast<std::int32_t>(read_line_error | errors);
    }
  }
  if (InPos < InCount) return InBuffer[InPos++];
  return read_nothing_waiting;
}

// Refills the used-up buffer with up to 100 waiting bytes; the CE_ bits of a line error that
// comes first are returned instead, and the waiting bytes are left for the next call.
std::uint32_t SerialPortCore::RefillInBuffer() {
  std::uint32_t errors = 0;
  int waiting = 0;
  if (Check(SerialCall::line_errors, device_->line_errors(errors))) {
    if (errors != 0) {
      store_code_(monitor_line_error | errors);
      return errors;
    }
    if (!Check(SerialCall::queued_input, device_->queued_input(waiting))) waiting = 0;
  }
  // The queued count only tells whether to read: the read takes up to a whole buffer, so bytes
  // that came after the count are taken too.
  int count = 0;
  if (waiting > 0 && !Check(SerialCall::read, device_->read(InBuffer, sizeof InBuffer, count))) {
    count = 0;
  }
  InCount = count;
  InPos = 0;
  for (int i = 0; i < count; ++i) store_code_(monitor_byte_received | InBuffer[i]);
  return 0;
}

bool SerialPortCore::ReportIfGone() {
  if (!IsOpen()) return true;
  // Only a gone device counts: a look that finds it there leaves the reads' run of failures.
  if (const int error = device_->gone_error(); error != 0) Check(SerialCall::read, error);
  return !IsOpen();
}

bool SerialPortCore::Write(const std::uint8_t* data, int count, int& written,
                           const LateWriteReport& late) {
  const int error = device_->write(data, count, written);
  if (error == ETIME && late) {
    late(error);
    return false;
  }
  return Check(SerialCall::write, error);
}

bool SerialPortCore::ModemLines(std::uint32_t& bits) {
  bits = 0;
  if (!IsOpen()) return false;
  if (Check(SerialCall::modem_status, device_->modem_status(bits))) return true;
  bits = 0;
  return false;
}

bool SerialPortCore::ModemLineOn(std::uint32_t line) {
  std::uint32_t bits = 0;
  ModemLines(bits);
  return (bits & line) != 0;
}

void SerialPortCore::HoldBreak(std::int32_t ms) {
  device_->set_break(true);
  if (ms > 0) device_->wait_clock().Sleep(ms);
  device_->set_break(false);
}

void SerialPortCore::WatchModemChanges() {
  if (IsOpen()) device_->watch_modem_changes();
}

ModemChanges SerialPortCore::ModemChangesKnown() const {
  return IsOpen() ? device_->modem_changes() : ModemChanges::never;
}
