// The watch of the modem lines: a thread that blocks in the device's wait for a change makes
// a descriptor readable at each change, tells when the device cannot wait, and ends at once
// when the port closes, even while it blocks.

#include "platform/modem_change_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/wait_clock.h"

namespace {

// A stand-in for the device's blocking wait: a pipe, where each byte written is one change
// and a byte 'x' a failure of the wait. Like the device's wait, a read on it ends with EINTR
// when its thread gets a signal.
class ChangeLine {
 public:
  ChangeLine() { ok_ = ::pipe(fds_) == 0; }
  ~ChangeLine() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  bool ok() const { return ok_; }
  int read_fd() const { return fds_[0]; }
  void change(char what = 'c') { [[maybe_unused]] auto put = ::write(fds_[1], &what, 1); }
  int wait() {
    ++waits;
    char what = 0;
    if (::read(fds_[0], &what, 1) != 1) return errno;
    return what == 'x' ? ENOTTY : 0;
  }
  std::atomic<int> waits{0};

 private:
  int fds_[2] = {-1, -1};
  bool ok_ = false;
};

TEST(ModemChangeWatch, EachChangeMakesTheDescriptorReadableUntilCleared) {
  ChangeLine line;
  ASSERT_TRUE(line.ok());
  ModemChangeWatch watch([&] { return line.wait(); });
  const int fd = watch.fd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(system_wait_clock().Wait({&fd, 1}, {}, 100), 0) << "no change yet";
  line.change();
  EXPECT_EQ(system_wait_clock().Wait({&fd, 1}, {}, 5000), 1);
  watch.Clear();
  EXPECT_FALSE(system_wait_clock().Readable(fd));
  line.change();
  EXPECT_EQ(system_wait_clock().Wait({&fd, 1}, {}, 5000), 1);
  EXPECT_TRUE(watch.Reporting());
}

TEST(ModemChangeWatch, AWaitThatFailsEndsTheReportsAndWakesTheReader) {
  ChangeLine line;
  ASSERT_TRUE(line.ok());
  ModemChangeWatch watch([&] { return line.wait(); });
  line.change('x');
  const int fd = watch.fd();
  EXPECT_EQ(system_wait_clock().Wait({&fd, 1}, {}, 5000), 1);
  EXPECT_FALSE(watch.Reporting());
  line.change();
  EXPECT_EQ(line.waits.load(), 1) << "no wait after the failure";
}

// The thread blocks in its wait when the watch ends: the end interrupts the wait, joins the
// thread and makes no report of its own. A second watch on the same line starts afresh.
TEST(ModemChangeWatch, EndsWhileItsThreadBlocksInTheWait) {
  ChangeLine line;
  ASSERT_TRUE(line.ok());
  for (int round = 0; round < 3; ++round) {
    auto watch = std::make_unique<ModemChangeWatch>([&] { return line.wait(); });
    const auto blocked = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (line.waits.load() <= round && std::chrono::steady_clock::now() < blocked) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(line.waits.load(), round) << "the thread entered its wait";
    watch.reset();  // returns only once the thread has ended
  }
  // Every thread is gone: a change now is taken by nobody and stays in the line.
  line.change();
  EXPECT_TRUE(system_wait_clock().Readable(line.read_fd()));
  EXPECT_EQ(line.waits.load(), 3);
}

}  // namespace
