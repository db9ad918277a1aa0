#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge_loop.h"
#include "bridge/device_code.h"
#include "bridge/device_side.h"
#include "bridge/telegram_log.h"
#include "tests/support/borrowed_serial_device.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/scan_table_fixture.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/test_clock.h"

// ComfortSoft's line as a script of steps. Each time the bridge finds nothing waiting, the
// next step takes effect (its bytes queued, its modem lines set, its line errors raised);
// once the steps and a few idle polls are used up the line sets the bridge's stop flag, as
// the Stopp button would, which ends the bridge loop on the loop's own thread.
class ScriptedComfortSoftLine final : public BorrowedSerialDevice {
 public:
  struct Step {
    std::vector<std::uint8_t> bytes;
    std::uint32_t modem_lines = 0;
    std::uint32_t line_errors = 0;
  };

  // The base keeps a reference to the recorder, which is built after it and used only later.
  explicit ScriptedComfortSoftLine(std::vector<Step> steps)
      : BorrowedSerialDevice(recorder_), steps_(std::move(steps)) {}

  ScriptedSerialDevice& inner() { return recorder_; }

  int queued_input(int& count) override {
    int error = recorder_.queued_input(count);
    if (error == 0 && count == 0) {
      if (next_step_ < steps_.size()) {
        const Step& step = steps_[next_step_++];
        recorder_.queue_input(step.bytes);
        recorder_.set_modem_lines(step.modem_lines);
        if (step.line_errors != 0) recorder_.inject_line_errors(step.line_errors);
      } else if (++idle_polls_ >= stopping_idle_polls) {
        stop_flag = true;
      }
    }
    return error;
  }

 private:
  static constexpr int stopping_idle_polls = 3;
  ScriptedSerialDevice recorder_;
  std::vector<Step> steps_;
  std::size_t next_step_ = 0;
  int idle_polls_ = 0;
};

inline std::vector<std::uint8_t> bytes_of(const CsTelegram& telegram) {
  return std::vector<std::uint8_t>(telegram.begin(), telegram.end());
}

// The bridge module's process-wide state around each test: the scan table (a simulated
// write changes it), the side, the device code, the failure counters and cs_port. The loop
// waits on a test clock, whose waits pass their time at once.
class BridgeTest : public ScanTableTest {
 protected:
  void SetUp() override {
    ScanTableTest::SetUp();
    saved_kennwort_ = kennwort;
    std::copy(std::begin(device_id_failures), std::end(device_id_failures),
              saved_failures_.begin());
    device_side = dsSimulation;
    stop_flag = false;
    bridge_test_clock = &clock_;
  }

  void TearDown() override {
    if (log_file != nullptr) set_log_file(false, "");
    cs_port = nullptr;
    port_.reset();
    kennwort = saved_kennwort_;
    std::copy(saved_failures_.begin(), saved_failures_.end(), std::begin(device_id_failures));
    device_side = dsSimulation;
    bridge_test_clock = nullptr;
    ScanTableTest::TearDown();
  }

  TestClock clock_;

  // Runs the loop with quendel_dos's filters; gives what it printed.
  std::string Run() {
    FilterFlags dos_filters;
    testing::internal::CaptureStdout();
    Execute(dos_filters);
    return testing::internal::GetCapturedStdout();
  }

  static std::vector<std::uint8_t> Join(std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  // DTR and RTS of each setting written, repeats folded.
  static std::vector<std::pair<bool, bool>> LineStates(const ScriptedSerialDevice& line) {
    std::vector<std::pair<bool, bool>> states;
    for (const SerialSettings& settings : line.configurations()) {
      std::pair<bool, bool> state{settings.dtr != 0, settings.rts};
      if (states.empty() || states.back() != state) states.push_back(state);
    }
    return states;
  }

  // Puts an open cs_port on a scripted line; returns the line's recorder.
  ScriptedSerialDevice& UseLine(std::vector<ScriptedComfortSoftLine::Step> steps = {}) {
    auto line = std::make_unique<ScriptedComfortSoftLine>(std::move(steps));
    ScriptedComfortSoftLine* line_view = line.get();
    port_ = std::make_unique<BridgePort>(std::move(line));
    port_->SetDeviceName("COM7");
    port_->SetDTR(1);
    port_->SetRTS(true);
    port_->InitCOM();
    cs_port = port_.get();
    return line_view->inner();
  }

 private:
  std::unique_ptr<BridgePort> port_;
  std::uint16_t saved_kennwort_ = 0;
  std::array<std::uint8_t, 256> saved_failures_{};
};
