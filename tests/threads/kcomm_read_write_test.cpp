// One thread reads a KComm while another writes it, as a CAN driver's receive thread and its
// sending thread do; the monitor hook is called from both.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/kcomm.h"
#include "platform/monitor_code.h"
#include "tests/support/pty_pair.h"

namespace {

// Counts the monitor codes of each kind; called from the reading and the writing thread.
class CountingKComm : public KComm {
 public:
  // The top byte of a code tells its kind, so the mask drops the lower 24 bits before comparing.
  // The lock is needed because a plain ++ from two threads could lose a count.
  void PutMonitorBuffer(std::uint32_t code) override {
    std::lock_guard lock(mutex_);
    if ((code & 0xFF000000) == monitor_byte_received) ++received_;
    if ((code & 0xFF000000) == monitor_byte_sent) ++sent_;
  }
  int received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  int sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;
  int received_ = 0;
  int sent_ = 0;
};

// Byte i is i * step modulo 256: with step 7, byte 36 is 252 and byte 37 is 259 - 256 = 3. With an
// odd step, neighbouring bytes differ, so a lost or doubled byte shifts the rest and shows in the
// comparison.
std::vector<std::uint8_t> pattern(std::size_t count, int step) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * step);
  return bytes;
}

TEST(KCommReadWrite, ReadingAndWritingThreadsLoseNoByte) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_LT(pty.slave_name().size(), 8u);
  CountingKComm port;
  port.SetDeviceName(pty.slave_name().c_str());
  ASSERT_TRUE(port.InitCOM());
  ASSERT_TRUE(port.IsOpen());

  constexpr int telegrams = 200;
  constexpr std::size_t telegram_size = 12;
  const std::vector<std::uint8_t> outgoing = pattern(telegrams * telegram_size, 7);
  // Another step than outgoing, so that bytes ending up in the wrong direction are noticed: byte 1
  // is 7 one way and 13 the other.
  const std::vector<std::uint8_t> incoming = pattern(telegrams * telegram_size, 13);

  // A plain int will do: the writer thread alone changes it, and it is read after the join. The
  // same holds for at_peer and fed with their threads.
  int failed_writes = 0;
  std::thread writer([&] {
    for (int i = 0; i < telegrams; ++i) {
      if (!port.WriteBufferToCOM(outgoing.data() + i * telegram_size, telegram_size)) {
        ++failed_writes;
      }
    }
  });
  std::vector<std::uint8_t> at_peer;
  std::thread peer_reader([&] { at_peer = pty.read_exactly(outgoing.size(), 5000); });
  bool fed = false;
  std::thread peer_writer([&] { fed = pty.write(incoming, 5000); });

  std::vector<std::uint8_t> read;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (read.size() < incoming.size() && std::chrono::steady_clock::now() < deadline) {
    std::int32_t result = port.ReadFromCOM();
    // Results below 256 are received bytes; anything else is a status code, and an empty line is
    // the one status accepted here.
    if (result < 256) {
      read.push_back(static_cast<std::uint8_t>(result));
    } else {
      EXPECT_EQ(result, read_nothing_waiting);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  writer.join();
  peer_reader.join();
  peer_writer.join();

  EXPECT_TRUE(fed);
  EXPECT_EQ(failed_writes, 0);
  EXPECT_EQ(read, incoming);
  EXPECT_EQ(at_peer, outgoing);
  // Each direction carries 200 * 12 = 2400 bytes, and the hook must have been called once for each
  // of them.
  EXPECT_EQ(port.received(), static_cast<int>(incoming.size()));
  EXPECT_EQ(port.sent(), static_cast<int>(outgoing.size()));
}

}  // namespace
