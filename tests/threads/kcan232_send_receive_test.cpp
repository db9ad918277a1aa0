// The SLCAN driver sent to from one thread while its receive loop runs on another, as the
// receive thread and the sending thread use it; in simulation both threads write the port.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "comm/kcan232.h"
#include "tests/support/can_frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scoped_env.h"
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

}  // namespace
