// The serial CAN drivers waiting for input on an idle line, as the receive thread has them:
// few wake-ups, input and the wake descriptor end the wait at once, and the line's time rules
// (a stale half line, KCanCS's idle polls) keep their times.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/kcan232.h"
#include "comm/kcan_cs.h"
#include "platform/wait_clock.h"
#include "protocol/cs_telegram.h"
#include "tests/support/case_printing.h"
#include "tests/support/pty_pair.h"
#include "tests/support/thread_wakeups.h"

namespace {

using case_printing::PrintTo;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::string telegram_text() {
  std::uint8_t telegram[cs_telegram_size] = {0x0D, 0x00, 0x03, 0x01, 0x00, 0x0B};
  cs_set_checksum(telegram);
  return std::string(reinterpret_cast<const char*>(telegram), cs_telegram_size);
}

struct DriverCase {
  const char* name;
  std::function<std::unique_ptr<KCanCommDriver>()> make;
  std::string frame_bytes;  // one whole frame on the line
  std::string half_line;    // the start of one
};

std::unique_ptr<KCanCommDriver> make_slcan() {
  auto driver = std::make_unique<KCan232>();
  driver->Simulation = true;  // no set-up written
  return driver;
}

const DriverCase driver_cases[] = {
    {"slcan", make_slcan, "t1802AB01\r", "t18"},
    {"telegram", [] { return std::make_unique<KCanCS>(); }, telegram_text(),
     telegram_text().substr(0, 5)},
};

class DriverIdleWait : public ::testing::TestWithParam<DriverCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line.ok());
    driver = GetParam().make();
    ASSERT_TRUE(driver->Init(line.slave_name().c_str()));
    driver->SetIdleMode(KCanDriver::IdleMode::wait, wake.fd());
  }
  // A pseudo-terminal refuses the telegram line's parity once more on closing.
  void TearDown() override {
    testing::internal::CaptureStdout();
    if (driver != nullptr) driver->Close();
    testing::internal::GetCapturedStdout();
  }

  PtyPair line;
  WakeEvent wake;
  std::unique_ptr<KCanCommDriver> driver;
};

TEST_P(DriverIdleWait, IdleCallsSleepUntilAFrameComes) {
  std::thread writer([&] {
    std::this_thread::sleep_for(milliseconds(200));
    line.write(GetParam().frame_bytes);
  });
  const long switches_before = own_voluntary_switches();
  const auto deadline = steady_clock::now() + milliseconds(3000);
  KCanFrame frame;
  int calls = 1;
  while (!driver->Receive(frame) && steady_clock::now() < deadline) ++calls;
  writer.join();
  EXPECT_GT(frame.len, 0);
  EXPECT_LT(calls, 10) << "a polling driver calls about a hundred times in 200 ms";
  EXPECT_LT(own_voluntary_switches() - switches_before, 20);
}

TEST_P(DriverIdleWait, WakeDescriptorEndsAnIdleWait) {
  std::thread waker([&] {
    std::this_thread::sleep_for(milliseconds(50));
    wake.Signal();
  });
  const auto start = steady_clock::now();
  KCanFrame frame;
  EXPECT_FALSE(driver->Receive(frame));
  EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
  waker.join();
}

TEST_P(DriverIdleWait, HalfLineGoesStaleAfterItsGap) {
  ASSERT_TRUE(line.write(GetParam().half_line));
  ASSERT_TRUE(line.wait_slave_queued(GetParam().half_line.size(), 2000));
  KCanFrame frame;
  const auto start = steady_clock::now();
  EXPECT_FALSE(driver->Receive(frame));
  // No input and no wake: only the gap's time rule ended the wait.
  EXPECT_GE(steady_clock::now() - start, milliseconds(50));
  EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
  EXPECT_GT(driver->LineLength(), 0);
  wake.Signal();
  EXPECT_FALSE(driver->Receive(frame));
  EXPECT_EQ(driver->LineLength(), 0);
}

// A caller that waits on the port itself: idle calls return at once, and the driver tells
// when the half line's time runs out.
TEST_P(DriverIdleWait, WithoutWaitingTheDriverTellsWhenItsRuleFallsDue) {
  driver->SetIdleMode(KCanDriver::IdleMode::none);
  KCanFrame frame;
  EXPECT_EQ(driver->IdleDueMs(), -1) << "no half line, no rule";
  const long switches_before = own_voluntary_switches();
  for (int call = 0; call < 100; ++call) EXPECT_FALSE(driver->Receive(frame));
  EXPECT_LT(own_voluntary_switches() - switches_before, 20);

  ASSERT_TRUE(line.write(GetParam().half_line));
  ASSERT_TRUE(line.wait_slave_queued(GetParam().half_line.size(), 2000));
  EXPECT_FALSE(driver->Receive(frame));
  EXPECT_GT(driver->LineLength(), 0);
  const std::int32_t due = driver->IdleDueMs();
  EXPECT_GE(due, 0);
  EXPECT_LE(due, 51);
  std::this_thread::sleep_for(milliseconds(due + 5));
  EXPECT_FALSE(driver->Receive(frame));
  EXPECT_EQ(driver->LineLength(), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverIdleWait, ::testing::ValuesIn(driver_cases), CaseName());

// The system's clock with a time of day that stands still.
class StandingLineClock final : public WaitClock {
 public:
  std::int64_t WallMs() override { return 100'000; }
  std::uint32_t TickMs() override { return system_wait_clock().TickMs(); }
  std::int64_t MonotonicMs() override { return system_wait_clock().MonotonicMs(); }
  int Wait(std::span<const int> readable, std::span<const int> writable, int timeout_ms) override {
    return system_wait_clock().Wait(readable, writable, timeout_ms);
  }
};

// With a line clock that stands still the gap never runs out; the half telegram is dropped
// after the 200 idle polls, which waiting keeps as 200 ms.
TEST(KCanCSIdleWait, HalfTelegramIsDroppedAfterTheIdlePollsTime) {
  PtyPair line;
  ASSERT_TRUE(line.ok());
  StandingLineClock clock;
  KCanCS driver;
  driver.SetClock(clock);
  testing::internal::CaptureStdout();
  const bool opened = driver.Init(line.slave_name().c_str());
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(opened);
  WakeEvent wake;
  driver.SetIdleMode(KCanDriver::IdleMode::wait, wake.fd());
  ASSERT_TRUE(line.write(telegram_text().substr(0, 5)));
  ASSERT_TRUE(line.wait_slave_queued(5, 2000));

  std::uint8_t telegram[cs_telegram_size];
  const auto start = steady_clock::now();
  int calls = 0;
  do {
    EXPECT_FALSE(driver.ReceiveTelegram(telegram));
    ++calls;
  } while (driver.LineLength() > 0 && steady_clock::now() - start < milliseconds(3000));
  const auto took = steady_clock::now() - start;
  EXPECT_EQ(driver.LineLength(), 0);
  EXPECT_GE(took, milliseconds(200));
  EXPECT_LT(took, milliseconds(3000));
  EXPECT_LT(calls, 20);
  testing::internal::CaptureStdout();
  driver.Close();
  testing::internal::GetCapturedStdout();
}

}  // namespace
