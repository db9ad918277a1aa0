#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/serial_device.h"

// The calls a serial port makes of its device, as its failures are told apart (modem_status
// last).
enum class SerialCall {
  open,
  close,
  settings,
  line_errors,
  queued_input,
  read,
  write,
  modem_status
};

// What both serial port classes share below their own interface: the device, the 100-byte read
// buffer that hands received bytes out one at a time without waiting, the tracking of a device
// that is gone, the modem lines and their watch. What becomes of a monitor code or of a failing
// call is the owning class's; the core hands both to the functions it is given.
//
// A device that a failing call finds gone (serial_device_gone) is reported once, and the port
// counts as closed from then on, until Close gives the device up and Open starts afresh.
// Reading may run on one thread while another writes or looks at the modem lines.
class SerialPortCore {
 public:
  // A monitor code of the input: a byte read, a line error.
  using CodeStore = std::function<void(std::uint32_t code)>;
  // A failing call's errno value. repeated: the call is one that loops make again and again
  // (reading, writing, the modem lines) and it failed with this error the last time too.
  using FailureReport = std::function<void(int error, bool repeated)>;

  SerialPortCore(std::unique_ptr<SerialDevice> device, CodeStore store_code,
                 FailureReport report_failure);
  SerialPortCore(const SerialPortCore&) = delete;
  SerialPortCore& operator=(const SerialPortCore&) = delete;

  // Open while the device is and no call has found it gone.
  bool IsOpen() const { return device_->is_open() && !gone_; }
  // Opens the port name (serial_port_path); true when it opened.
  bool Open(const char* name);
  // Writes the settings into the device; true when it took them.
  bool Configure(const SerialSettings& settings);
  // When the device is open, gone or not: drops DTR and RTS in the settings, writes them into a
  // device that is still there, and closes it. False when there was nothing to close.
  bool Close(SerialSettings& settings);

  // The next character read result (0..255, 4096 nothing waiting, 0x1000 or the CE_ bits of a
  // line error). A used-up buffer of an open port is refilled first with what is waiting; a
  // line error is returned instead, and the bytes waiting behind it come with the next calls.
  // Bytes still in the buffer are handed out also after Close.
  std::int32_t Read();
  // How a class tells a write that the device did not take within its wait (ETIME) in a way
  // of its own.
  using LateWriteReport = std::function<void(int error)>;
  // Writes the bytes; written tells how many the device took, also when the call fails. True
  // when the call worked; a failure is reported as every call's is, except a late write when
  // `late` is given: that one goes to `late` alone.
  bool Write(const std::uint8_t* data, int count, int& written, const LateWriteReport& late = {});

  // The MS_ bits of the modem lines; false, and no bits, while closed or when they cannot be
  // read.
  bool ModemLines(std::uint32_t& bits);
  // Whether the MS_ line is on; false while closed or when the lines cannot be read.
  bool ModemLineOn(std::uint32_t line);
  // Holds the line in the break state for ms milliseconds (none when ms <= 0) on the device's
  // clock, the thread standing still meanwhile; the device's answers are not looked at.
  void HoldBreak(std::int32_t ms);

  // Readable when input arrives, for a loop that found the buffer used up; -1 while closed or
  // where the device gives none.
  int InputFd() const { return IsOpen() ? device_->input_fd() : -1; }
  // Writable when the device can take bytes; -1 while closed or where the device gives none.
  int OutputFd() const { return IsOpen() ? device_->output_fd() : -1; }
  // Readable once the device has gone away, whatever input waits: for a thread that must
  // notice that without reading the port; -1 while closed or where the device gives none.
  int GoneFd() const { return IsOpen() ? device_->gone_fd() : -1; }
  // Looks, without reading, whether the device has gone away, and reports it: a device found
  // gone is reported once, as a failing read would report it, and the port counts as closed
  // from then on. Gives !IsOpen afterwards, so true also for a port never opened.
  bool ReportIfGone();
  // Starts watching the modem lines where the device can tell their changes; a watch that
  // cannot start leaves the lines to be looked at. The watch ends when the device closes.
  void WatchModemChanges();
  // How a change of the modem lines becomes known: never while closed.
  ModemChanges ModemChangesKnown() const;
  // Readable from a change of the modem lines until the next look at them; -1 while closed or
  // while no change is reported so.
  int ModemChangeFd() const { return IsOpen() ? device_->modem_change_fd() : -1; }

  std::uint8_t InBuffer[100] = {};
  std::int32_t InCount = 0;
  std::int32_t InPos = 0;  // next byte of InBuffer; used up when InPos >= InCount

 private:
  std::uint32_t RefillInBuffer();
  // True when the call worked (error 0); otherwise reports the failure as told above.
  bool Check(SerialCall call, int error);
  // A device freshly opened or given up: not gone, no run of failures under way.
  void StartAfresh();

  std::unique_ptr<SerialDevice> device_;
  CodeStore store_code_;
  FailureReport report_failure_;
  // Set by whichever thread first finds the device gone.
  std::atomic<bool> gone_{false};
  // The error of the run of failures under way, per call (0: the last call worked). Each call
  // is made on one thread only, and Open and Close run while no other thread uses the port.
  std::array<int, static_cast<std::size_t>(SerialCall::modem_status) + 1> failure_runs_{};
};
