// The telegram driver read by a receive thread while another thread sends on it: each send
// clears the line that the receive thread is filling, so both reach it under the receive lock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/kcan_cs.h"
#include "protocol/cs_telegram.h"
#include "tests/support/pty_pair.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int exchange_count = 50;

// A telegram that carries its number in the value bytes.
Bytes numbered_telegram(std::uint8_t sender_group, int i) {
  Bytes telegram = {sender_group,
                    0x00,
                    0x03,
                    0x02,
                    0x00,
                    0xFA,
                    0x01,
                    0x5B,
                    static_cast<std::uint8_t>(i >> 8),
                    static_cast<std::uint8_t>(i),
                    0,
                    0};
  cs_set_checksum(telegram.data());
  return telegram;
}

TEST(KCanCSThreadsTest, EachAnswerArrivesWhileTheOtherThreadSends) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  KCanCS driver;
  ASSERT_TRUE(driver.Init(pty.slave_name().c_str()));

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Bytes> received;
  bool stop = false;

  std::thread receive_thread([&] {
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (stop) return;
      }
      Bytes telegram(cs_telegram_size);
      if (!driver.ReceiveTelegram(telegram.data())) continue;
      std::lock_guard lock(mutex);
      received.push_back(telegram);
      changed.notify_all();
    }
  });

  // A dialogue as ComfortSoft holds it: a request goes out, the device answers it. A failed
  // step leaves the dialogue only, so that the receive thread is still ended.
  auto hold_dialogue = [&] {
    for (int i = 0; i < exchange_count; ++i) {
      const Bytes request = numbered_telegram(0x0D, i);
      ASSERT_TRUE(driver.SendTelegram(request.data()));
      ASSERT_EQ(pty.read_exactly(cs_telegram_size, 2000), request) << i;
      ASSERT_TRUE(pty.write(numbered_telegram(0x03, i)));
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(2), [&] {
        return received.size() == static_cast<size_t>(i) + 1;
      })) << i;
    }
  };
  hold_dialogue();

  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  receive_thread.join();
  ASSERT_EQ(received.size(), static_cast<size_t>(exchange_count));
  for (int i = 0; i < exchange_count; ++i) EXPECT_EQ(received[i], numbered_telegram(0x03, i));
  // Settings written once more on closing: a pseudo-terminal's lost parity flag is reported.
  testing::internal::CaptureStdout();
  driver.Close();
  testing::internal::GetCapturedStdout();
}

}  // namespace
