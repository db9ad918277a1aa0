#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial_device.h"
#include "platform/wait_clock.h"

// A serial device whose behaviour a test scripts: input queued for reading, line errors and
// modem lines to report, short or slow writes, calls that fail with an errno value. It records
// what was done to it: paths opened, settings written, bytes written, breaks. Safe to use from
// a reading and a writing thread at once.
class ScriptedSerialDevice final : public SerialDevice {
 public:
  // Its pauses (a break held) on `clock`; its write delays are real.
  explicit ScriptedSerialDevice(WaitClock& clock = system_wait_clock()) : clock_(clock) {}

  enum class Call {
    Open,
    Close,
    Configure,
    SetDtr,
    SetRts,
    QueuedInput,
    Read,
    Write,
    LineErrors,
    ModemStatus,
    SetBreak
  };

  struct BreakChange {
    bool on;
    std::chrono::steady_clock::time_point at;
  };

  // Script.
  void queue_input(const std::vector<std::uint8_t>& bytes);
  void queue_input(const std::string& bytes);
  // A line error, as a real port gives it: a break, parity or frame error takes its place
  // behind the bytes queued so far and makes input_fd readable, as any input does; errors
  // that a port only counts (overruns) have no place, are or'ed into what the next
  // line_errors call reports, and leave input_fd as it is.
  void inject_line_errors(std::uint32_t bits);
  // A change of the lines makes modem_change_fd readable, where changes are reported.
  void set_modem_lines(std::uint32_t ms_bits);
  // How the device tells a change of its modem lines once watched (polled by default).
  void report_modem_changes(ModemChanges how);
  // Gives input_fd: a descriptor readable while bytes or placed line errors wait (none by
  // default, so that a reader polls).
  void give_input_fd();
  // Each write call takes at most this many bytes, then fails with ETIME (< 0: no limit).
  void set_write_limit(int bytes_per_call);
  // Each write call takes this long before it returns.
  void set_write_delay(std::chrono::milliseconds delay);
  // The call fails with this errno value until cleared (0 clears).
  void fail(Call call, int error);

  // Record.
  std::vector<std::string> opened_paths() const;
  std::vector<SerialSettings> configurations() const;
  std::vector<std::uint8_t> written() const;
  std::vector<int> write_calls() const;  // bytes offered per call
  std::vector<BreakChange> breaks() const;
  bool dtr() const;
  bool rts() const;
  int calls(Call call) const;

  // SerialDevice.
  WaitClock& wait_clock() const override { return clock_; }
  int open(const char* path) override;
  int close() override;
  bool is_open() const override;
  int configure(const SerialSettings& settings) override;
  int set_dtr(bool on) override;
  int set_rts(bool on) override;
  int queued_input(int& count) override;
  int read(std::uint8_t* buffer, int max, int& count) override;
  int write(const std::uint8_t* data, int count, int& written) override;
  int line_errors(std::uint32_t& bits) override;
  int modem_status(std::uint32_t& bits) override;
  int set_break(bool on) override;
  int input_fd() const override;
  int watch_modem_changes() override;
  ModemChanges modem_changes() const override;
  int modem_change_fd() const override;

 private:
  // Makes input_fd readable exactly while something waits to be read.
  void update_input_event();
  // Counts the call; its scripted failure, or 0.
  int enter(Call call);
  // A line error placed among the input: after this many bytes of all ever queued.
  struct PlacedError {
    std::uint64_t after_bytes;
    std::uint32_t bits;
  };
  // The bytes that come before the next placed error.
  int bytes_before_error() const;

  WaitClock& clock_;
  mutable std::mutex mutex_;
  bool open_ = false;
  std::deque<std::uint8_t> input_;
  std::deque<PlacedError> placed_errors_;
  std::uint64_t bytes_queued_ = 0;
  std::uint64_t bytes_taken_ = 0;
  std::uint32_t counted_errors_ = 0;
  std::uint32_t modem_lines_ = 0;
  int write_limit_ = -1;
  std::chrono::milliseconds write_delay_{0};
  std::map<Call, int> failures_;
  std::map<Call, int> calls_;
  std::vector<std::string> opened_paths_;
  std::vector<SerialSettings> configurations_;
  std::vector<std::uint8_t> written_;
  std::vector<int> write_calls_;
  std::vector<BreakChange> breaks_;
  bool dtr_ = false;
  bool rts_ = false;
  bool has_input_fd_ = false;
  WakeEvent input_event_;
  ModemChanges modem_report_ = ModemChanges::polled;
  bool modem_watched_ = false;
  WakeEvent modem_changed_;
};
