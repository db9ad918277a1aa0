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

// A receive thread that takes telegrams from the driver until it is stopped.
class TelegramReceiver {
 public:
  explicit TelegramReceiver(KCanCS& driver) : thread_([this, &driver] { Receive(driver); }) {}
  ~TelegramReceiver() { Stop(); }

  // True once `count` telegrams have arrived, within two seconds.
  bool WaitForCount(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(2),
                             [&] { return received_.size() == count; });
  }

  // Ends the thread; what it received, in order.
  std::vector<Bytes> Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void Receive(KCanCS& driver) {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stop_) return;
      }
      Bytes telegram(cs_telegram_size);
      if (!driver.ReceiveTelegram(telegram.data())) continue;
      std::lock_guard lock(mutex_);
      received_.push_back(telegram);
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Bytes> received_;
  bool stop_ = false;
  std::thread thread_;
};

// The driver open on a pseudo-terminal whose master plays the device.
class KCanCSThreadsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(driver.Init(pty.slave_name().c_str()));
  }

  PtyPair pty;
  KCanCS driver;
};

TEST_F(KCanCSThreadsTest, EachAnswerArrivesWhileTheOtherThreadSends) {
  TelegramReceiver receiver(driver);

  // A dialogue as ComfortSoft holds it: a request goes out, the device answers it. A failed
  // step leaves the dialogue only, so that the receive thread is still ended.
  auto hold_dialogue = [&] {
    for (int i = 0; i < exchange_count; ++i) {
      const Bytes request = numbered_telegram(0x0D, i);
      ASSERT_TRUE(driver.SendTelegram(request.data()));
      ASSERT_EQ(pty.read_exactly(cs_telegram_size, 2000), request) << i;
      ASSERT_TRUE(pty.write(numbered_telegram(0x03, i)));
      ASSERT_TRUE(receiver.WaitForCount(static_cast<std::size_t>(i) + 1)) << i;
    }
  };
  hold_dialogue();

  const std::vector<Bytes> received = receiver.Stop();
  ASSERT_EQ(received.size(), static_cast<size_t>(exchange_count));
  for (int i = 0; i < exchange_count; ++i) EXPECT_EQ(received[i], numbered_telegram(0x03, i));
  // Settings written once more on closing: a pseudo-terminal's lost parity flag is reported.
  testing::internal::CaptureStdout();
  driver.Close();
  testing::internal::GetCapturedStdout();
}

// Sends that fall into an incoming telegram clear its part in the line, so that telegram is
// lost (how many depends on the timing); what is received is always a whole telegram as it
// was written, in order, and every send goes out whole.
TEST_F(KCanCSThreadsTest, SendsIntoAStreamOfTelegramsLoseTelegramsButMixNone) {
  TelegramReceiver receiver(driver);
  std::thread device_thread([&] {
    for (int i = 0; i < exchange_count; ++i) {
      const Bytes telegram = numbered_telegram(0x03, i);
      // In two pieces, so that sends also land inside a telegram.
      pty.write(Bytes(telegram.begin(), telegram.begin() + 5));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      pty.write(Bytes(telegram.begin() + 5, telegram.end()));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });

  Bytes sent;
  for (int i = 0; i < exchange_count; ++i) {
    const Bytes request = numbered_telegram(0x0D, i);
    EXPECT_TRUE(driver.SendTelegram(request.data()));
    sent.insert(sent.end(), request.begin(), request.end());
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  device_thread.join();
  EXPECT_EQ(pty.read_exactly(sent.size(), 2000), sent);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<Bytes> received = receiver.Stop();

  int next = 0;
  for (const Bytes& telegram : received) {
    int number = telegram[8] << 8 | telegram[9];
    EXPECT_GE(number, next);
    EXPECT_EQ(telegram, numbered_telegram(0x03, number));
    next = number + 1;
  }
  testing::internal::CaptureStdout();
  driver.Close();
  testing::internal::GetCapturedStdout();
}

}  // namespace
