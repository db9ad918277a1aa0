// A break on ComfortSoft's line while the console bridge waits at rest: the loop wakes for it
// as for a byte and starts a new line in the monitor, instead of finding it at its next look
// at CTS.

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
    if (!came_.wait_for(hold, std::chrono::seconds(1), [&] { return line_break_at_.has_value(); })) {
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

class BreakAtRestTest : public BridgeTest {};

TEST_F(BreakAtRestTest, BreakWakesTheRequestAnswerLoop) {
  ScriptedSerialDevice line;
  line.give_input_fd();
  auto stoppable = std::make_unique<StoppableLine>(line);
  StoppableLine& ending = *stoppable;
  MonitoredPort port(std::move(stoppable));
  port.SetDeviceName("COM7");
  ASSERT_TRUE(port.InitCOM());
  cs_port = &port;

  DosFilterFlags dos_filters;
  testing::internal::CaptureStdout();
  std::thread loop([&] { dos_filters.RunLoop(); });
  // At rest: the loop has looked at CTS and waits; the break comes right after such a look,
  // so that the next one is the 200 ms away that the loop waits between them.
  EXPECT_TRUE(eventually([&] { return line.calls(Call::ModemStatus) >= 2; }));
  const int looks = line.calls(Call::ModemStatus);
  EXPECT_TRUE(eventually([&] { return line.calls(Call::ModemStatus) > looks; },
                         std::chrono::seconds(1), std::chrono::milliseconds(1)));
  const Clock::time_point sent = Clock::now();
  line.inject_line_errors(CE_BREAK);
  const std::optional<Clock::time_point> handled = port.LineBreak();
  ending.End();
  loop.join();
  testing::internal::GetCapturedStdout();

  ASSERT_TRUE(handled) << "the break never reached the monitor";
  EXPECT_LT(*handled - sent, std::chrono::milliseconds(100))
      << "found at the next look at CTS, not woken by the break";
}

}  // namespace
