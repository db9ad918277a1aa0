#pragma once

#include <cstdint>

#include "platform/serial_device.h"
#include "tests/support/scripted_serial_device.h"

// Hands every call to a scripted device that lives elsewhere, so its record outlives the
// port that owns this one. A test device that changes a few calls derives from it and
// overrides only those.
class BorrowedSerialDevice : public SerialDevice {
 public:
  explicit BorrowedSerialDevice(ScriptedSerialDevice& inner) : inner_(inner) {}

  WaitClock& wait_clock() const override { return inner_.wait_clock(); }
  int open(const char* path) override { return inner_.open(path); }
  int close() override { return inner_.close(); }
  bool is_open() const override { return inner_.is_open(); }
  int configure(const SerialSettings& settings) override { return inner_.configure(settings); }
  int set_dtr(bool on) override { return inner_.set_dtr(on); }
  int set_rts(bool on) override { return inner_.set_rts(on); }
  int queued_input(int& count) override { return inner_.queued_input(count); }
  int read(std::uint8_t* buffer, int max, int& count) override {
    return inner_.read(buffer, max, count);
  }
  int write(const std::uint8_t* data, int count, int& written) override {
    return inner_.write(data, count, written);
  }
  int line_errors(std::uint32_t& bits) override { return inner_.line_errors(bits); }
  int modem_status(std::uint32_t& bits) override { return inner_.modem_status(bits); }
  int set_break(bool on) override { return inner_.set_break(on); }
  int input_fd() const override { return inner_.input_fd(); }
  int output_fd() const override { return inner_.output_fd(); }
  int watch_modem_changes() override { return inner_.watch_modem_changes(); }
  ModemChanges modem_changes() const override { return inner_.modem_changes(); }
  int modem_change_fd() const override { return inner_.modem_change_fd(); }

 protected:
  ScriptedSerialDevice& inner() const { return inner_; }

 private:
  ScriptedSerialDevice& inner_;
};
