// A break on ComfortSoft's line while the console bridge waits at rest: the loop wakes for it
// as for a byte and starts a new line in the monitor. Nothing else wakes it: the line is
// readable for a break, as a real port that marks its line errors in its input is, and tells
// its CTS changes through a descriptor.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "bridge/bridge_loop.h"
#include "tests/bridge_console/bridge_fixture.h"
#include "tests/support/borrowed_serial_device.h"
#include "tests/support/eventually.h"

namespace {

using Clock = std::chrono::steady_clock;
using Call = ScriptedSerialDevice::Call;

// ComfortSoft's port with the moment its monitor got the line break after a line error.
class MonitoredPort final : public KComm {
 public:
  using KComm::KComm;

  void WriteChar(char c) override {
    if (c != 10) return;
    std::lock_guard hold(lock_);
    line_break_at_ = Clock::now();
    came_.notify_all();
  }

  // Waits at most a second for the line break; its moment.
  std::optional<Clock::time_point> LineBreak() {
    std::unique_lock hold(lock_);
    if (!came_.wait_for(hold, std::chrono::seconds(1),
                        [&] { return line_break_at_.has_value(); })) {
      return std::nullopt;
    }
    return line_break_at_;
  }

 private:
  std::mutex lock_;
  std::condition_variable came_;
  std::optional<Clock::time_point> line_break_at_;
};

// Sets the bridge's stop flag on the loop's own thread, at its next look for input after the
// test asked for the end.
class StoppableLine final : public BorrowedSerialDevice {
 public:
  using BorrowedSerialDevice::BorrowedSerialDevice;

  int queued_input(int& count) override {
    if (end_asked_) stop_flag = true;
    return BorrowedSerialDevice::queued_input(count);
  }

  // Asks for the end and wakes the loop with a byte.
  void End() {
    end_asked_ = true;
    inner().queue_input(std::vector<std::uint8_t>{0x00});
  }

 private:
  std::atomic<bool> end_asked_{false};
};

// The loop waits on the system's clock, for real.
class BreakAtRestTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    bridge_test_clock = nullptr;
  }
};

TEST_F(BreakAtRestTest, BreakWakesTheRequestAnswerLoop) {
  ScriptedSerialDevice line;
  line.give_input_fd();
  line.report_modem_changes(ModemChanges::reported);
  auto stoppable = std::make_unique<StoppableLine>(line);
  StoppableLine& ending = *stoppable;
  MonitoredPort port(std::move(stoppable));
  port.SetDeviceName("COM7");
  ASSERT_TRUE(port.InitCOM());
  cs_port = &port;

  FilterFlags dos_filters;
  testing::internal::CaptureStdout();
  std::thread loop([&] { Execute(dos_filters); });
  // At rest: the loop has looked at CTS and waits.
  EXPECT_TRUE(eventually([&] { return line.calls(Call::ModemStatus) > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const Clock::time_point sent = Clock::now();
  line.inject_line_errors(CE_BREAK);
  const std::optional<Clock::time_point> handled = port.LineBreak();
  ending.End();
  loop.join();
  testing::internal::GetCapturedStdout();

  ASSERT_TRUE(handled) << "the break never reached the monitor";
  // Well inside the 1000 ms an idle pass waits at most.
  EXPECT_LT(*handled - sent, std::chrono::milliseconds(100))
      << "found when the wait ran out, not woken by the break";
}

}  // namespace
