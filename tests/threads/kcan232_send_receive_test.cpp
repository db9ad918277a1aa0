// The SLCAN driver sent to from one thread while its receive loop runs on another, as the
// receive thread and the sending thread use it; in simulation both threads write the port.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/kcan232.h"
#include "tests/support/borrowed_serial_device.h"
#include "tests/support/can_frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/slcan_adapter_standin.h"
#include "tests/support/test_clock.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int frame_count = 40;

KCanFrame numbered_frame(int i) {
  return MakeFrame(
      0x680, {0x31, 0x00, 0xFA, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
}

// The line the adapter must see for numbered_frame(i).
std::string numbered_line(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "t68053100FA%04X\r", static_cast<unsigned>(i));
  return text;
}

// The simulated adapter's answer to a version query.
constexpr const char* version_answer = "V1324\r";

class KCan232ThreadsTest : public testing::TestWithParam<bool> {};

TEST_P(KCan232ThreadsTest, EverySendIsAcknowledgedInOrderWhileReceiving) {
  const bool simulation = GetParam();
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ScopedEnv com8("COM8", pty.slave_path().c_str());
  SlcanAdapterStandin adapter(pty);
  KCan232 driver;
  TestClock no_setup_pauses(TestClock::Readings::real);
  driver.SetClock(no_setup_pauses);
  driver.Simulation = simulation;
  ASSERT_TRUE(driver.Init("COM8"));
  driver.SetClock(system_wait_clock());
  adapter.take_written();

  // The adapter answers every frame line: in simulation a version query first, then "z".
  std::vector<std::string> lines_seen;
  std::thread adapter_thread([&] {
    int frames_seen = 0;
    while (frames_seen < frame_count) {
      const std::string line = adapter.read_line(3000);
      if (line.empty()) return;
      lines_seen.push_back(line);
      if (line[0] != 't') continue;
      ++frames_seen;
      if (simulation) adapter.reply("V\r");
      adapter.reply("z\r");
    }
  });

  std::atomic<int> acknowledged{0};
  std::atomic<bool> sends_ok{true};
  std::thread sender([&] {
    for (int i = 0; i < frame_count; ++i) {
      if (!driver.Send(numbered_frame(i))) sends_ok = false;
      const auto deadline = Clock::now() + std::chrono::seconds(3);
      while (acknowledged.load() <= i && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });

  const auto deadline = Clock::now() + std::chrono::seconds(10);
  KCanFrame frame;
  while (acknowledged.load() < frame_count && Clock::now() < deadline) {
    if (!driver.Receive(frame)) continue;
    const KCanFrame want = numbered_frame(acknowledged.load());
    EXPECT_EQ(frame.id, want.id);
    EXPECT_TRUE(frame.SameData(want)) << "frame " << acknowledged.load();
    ++acknowledged;
  }
  sender.join();
  adapter_thread.join();

  EXPECT_TRUE(sends_ok);
  EXPECT_EQ(acknowledged.load(), frame_count);
  // What reached the adapter: whole lines, never one write inside another.
  std::vector<std::string> want;
  for (int i = 0; i < frame_count; ++i) {
    if (simulation && i > 0) want.push_back(version_answer);
    want.push_back(numbered_line(i));
  }
  EXPECT_EQ(lines_seen, want);
  if (simulation) {
    EXPECT_EQ(adapter.read_line(1000), version_answer);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, KCan232ThreadsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "simulation" : "adapter";
                         });

// Waits at most `limit` for the flag, looked at relaxed so that the wait orders nothing.
bool wait_unordered(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!flag.load(std::memory_order_relaxed)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A scripted line that holds the reading thread at its first look for input after the first
// chunk, when the driver has handled each of the chunk's bytes, until the test lets it go.
// Hold and release pass through relaxed flags only: the test must not order the two threads
// itself, or ThreadSanitizer could not tell whether the driver does.
class HeldAfterFirstChunkLine final : public BorrowedSerialDevice {
 public:
  using BorrowedSerialDevice::BorrowedSerialDevice;

  int read(std::uint8_t* buffer, int max, int& count) override {
    const int error = BorrowedSerialDevice::read(buffer, max, count);
    if (count > 0 && !chunk_seen_) chunk_seen_ = hold_due_ = true;
    return error;
  }
  int line_errors(std::uint32_t& bits) override {
    if (hold_due_) {
      hold_due_ = false;
      held_.store(true, std::memory_order_relaxed);
      wait_unordered(released_, std::chrono::seconds(5));
    }
    return BorrowedSerialDevice::line_errors(bits);
  }

  bool WaitUntilHeld() { return wait_unordered(held_, std::chrono::seconds(5)); }
  void Release() { released_.store(true, std::memory_order_relaxed); }

 private:
  // Touched by the reading thread only.
  bool chunk_seen_ = false;
  bool hold_due_ = false;
  std::atomic<bool> held_{false};
  std::atomic<bool> released_{false};
};

// A 'z' that no send waits for (a late answer to an earlier frame, its CR still to come) comes
// in on the receive thread, and a send on the sending thread meets it just after the driver
// took it: the driver reads its acknowledgement flag under the receive lock that the send sets
// it under (ThreadSanitizer reports a read outside it as a race). The send drops the stray
// letter and gets its own acknowledgement, which the adapter writes a USB chunk later.
TEST(KCan232SendMeetsLetter, SendMeetingAReceivedLetterGetsItsOwnAcknowledgement) {
  ScopedEnv no_com3{"COM3", nullptr};
  ScriptedSerialDevice line;
  auto held_line = std::make_unique<HeldAfterFirstChunkLine>(line);
  HeldAfterFirstChunkLine& hold = *held_line;
  KCan232 driver(std::move(held_line));
  TestClock no_setup_pauses(TestClock::Readings::real);
  driver.SetClock(no_setup_pauses);
  ASSERT_TRUE(driver.Init("COM3"));
  driver.SetClock(system_wait_clock());

  std::atomic<bool> stop{false};
  std::mutex received_lock;
  std::vector<KCanFrame> received;
  std::thread receive_thread([&] {
    KCanFrame frame;
    while (!stop) {
      if (!driver.Receive(frame)) continue;
      const std::lock_guard<std::mutex> hold_received(received_lock);
      received.push_back(frame);
    }
  });
  const auto received_count = [&] {
    const std::lock_guard<std::mutex> hold_received(received_lock);
    return received.size();
  };

  line.queue_input("z");  // its CR to come
  const bool held = hold.WaitUntilHeld();
  const KCanFrame sent = MakeFrame(0x180, {0xAA});
  const bool send_ok = driver.Send(sent);
  hold.Release();
  constexpr auto usb_chunk = std::chrono::milliseconds(16);
  std::this_thread::sleep_for(usb_chunk);
  line.queue_input("z\r");
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (received_count() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(usb_chunk);
  stop = true;
  receive_thread.join();

  EXPECT_TRUE(held);
  EXPECT_TRUE(send_ok);
  const auto written = line.written();
  EXPECT_EQ(std::string(written.begin(), written.end()), "\rC\rX1\rV\rS1\rO\rt1801AA\r");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].id, sent.id);
  EXPECT_TRUE(received[0].SameData(sent));
}

}  // namespace
