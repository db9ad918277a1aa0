// The window programs' wait: a descriptor turning readable or writable, a window event or the
// time limit ends it, and nothing else does; nothing on the test's window thread wakes it.
#include "toolkit/event_loop_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/window_events_during_wait.h"

namespace {

// A pipe whose ends the wait watches; the write end does not block.
class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(::pipe(ends_), 0);
    ::fcntl(ends_[1], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void put_byte() { EXPECT_EQ(::write(ends_[1], "x", 1), 1); }
  void fill() {
    const std::vector<char> block(4096, 'x');
    while (::write(ends_[1], block.data(), block.size()) > 0) {
    }
  }
  // Reads a block: room for more.
  void drain() {
    char block[4096];
    EXPECT_EQ(::read(ends_[0], block, sizeof block), ssize_t{sizeof block});
  }

 private:
  int ends_[2] = {-1, -1};
};

constexpr int long_limit_ms = 10000;
constexpr auto later = std::chrono::milliseconds(30);

// Runs `act` on a thread of its own a little later, while the test's thread waits.
class Later {
 public:
  explicit Later(std::function<void()> act)
      : thread_([act = std::move(act)] {
          std::this_thread::sleep_for(later);
          act();
        }) {}
  ~Later() { thread_.join(); }

 private:
  std::thread thread_;
};

// Window events left from before the test would end its first wait.
class EventLoopWaitTest : public testing::Test {
 protected:
  void SetUp() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

TEST_F(EventLoopWaitTest, EndsWhenADescriptorTurnsReadable) {
  EventLoopWait wait;
  Pipe line;
  QElapsedTimer waited;
  waited.start();
  int ready = -1;
  {
    Later writer([&] { line.put_byte(); });
    const int fds[] = {line.read_end()};
    ready = wait.Wait(fds, {}, long_limit_ms);
  }
  EXPECT_LT(waited.elapsed(), long_limit_ms / 2) << "input did not end the wait";
  EXPECT_EQ(ready, 1);
}

TEST_F(EventLoopWaitTest, EndsWhenADescriptorTurnsWritable) {
  EventLoopWait wait;
  Pipe line;
  line.fill();
  QElapsedTimer waited;
  waited.start();
  {
    Later reader([&] { line.drain(); });
    const int fds[] = {line.write_end()};
    EXPECT_EQ(wait.Wait({}, fds, long_limit_ms), 1);
  }
  EXPECT_LT(waited.elapsed(), long_limit_ms / 2) << "room did not end the wait";
}

// A call queued to the window thread from another thread, as a click or a paint is.
TEST_F(EventLoopWaitTest, EndsForAWindowEventAndHandlesIt) {
  EventLoopWait wait;
  Pipe silent_line;
  QObject receiver;
  bool handled = false;
  QElapsedTimer waited;
  waited.start();
  {
    Later poster([&] {
      QMetaObject::invokeMethod(
          &receiver, [&] { handled = true; }, Qt::QueuedConnection);
    });
    const int fds[] = {silent_line.read_end()};
    while (!handled && waited.elapsed() < long_limit_ms / 2) {
      EXPECT_EQ(wait.Wait(fds, {}, long_limit_ms), 0);
    }
  }
  EXPECT_TRUE(handled);
  EXPECT_LT(waited.elapsed(), long_limit_ms / 2) << "a window event did not end the wait";
}

TEST_F(EventLoopWaitTest, EndsAtItsTimeLimitWhenNothingComes) {
  EventLoopWait wait;
  Pipe silent_line;
  const int fds[] = {silent_line.read_end()};
  QElapsedTimer waited;
  waited.start();
  EXPECT_EQ(wait.Wait(fds, {}, 60), 0);
  EXPECT_GE(waited.elapsed(), 55);
  EXPECT_LT(waited.elapsed(), long_limit_ms / 2);
}

// Twenty descriptors: the last one named ends the wait as the first would.
TEST_F(EventLoopWaitTest, WatchesEveryDescriptorItIsGiven) {
  EventLoopWait wait;
  std::vector<Pipe> lines(20);
  std::vector<int> fds;
  for (const Pipe& line : lines) fds.push_back(line.read_end());
  QElapsedTimer waited;
  waited.start();
  {
    Later writer([&] { lines.back().put_byte(); });
    EXPECT_EQ(wait.Wait(fds, {}, long_limit_ms), 1);
  }
  EXPECT_LT(waited.elapsed(), long_limit_ms / 2) << "the twentieth descriptor was not watched";
}

// A descriptor watched in one wait is not watched in the next one that does not name it, and
// is watched again when named again.
TEST_F(EventLoopWaitTest, WatchesOnlyTheDescriptorsOfTheWaitAtHand) {
  EventLoopWait wait;
  Pipe earlier_line;
  Pipe line;
  for (int round = 0; round < 3; ++round) {
    const int earlier[] = {earlier_line.read_end()};
    EXPECT_EQ(wait.Wait(earlier, {}, 0), 0);
  }
  earlier_line.put_byte();
  const int fds[] = {line.read_end()};
  QElapsedTimer waited;
  waited.start();
  EXPECT_EQ(wait.Wait(fds, {}, 60), 0);
  EXPECT_GE(waited.elapsed(), 55) << "a descriptor of an earlier wait ended this one";

  const int earlier[] = {earlier_line.read_end()};
  waited.start();
  EXPECT_EQ(wait.Wait(earlier, {}, long_limit_ms), 1);
  EXPECT_LT(waited.elapsed(), long_limit_ms / 2);
}

// A pause and a wait until a deadline handle every window event that comes, and end at their
// time all the same: not at the first event, nor later for having begun again.
TEST_F(EventLoopWaitTest, WindowEventsNeitherEndAWaitUntilItsTimeNorStretchIt) {
  constexpr int wait_ms = 150;
  Pipe silent_line;
  const int fds[] = {silent_line.read_end()};
  struct Case {
    const char* what;
    std::function<void(EventLoopWait&, std::int64_t deadline)> wait;
  };
  const Case cases[] = {
      {"a pause", [](EventLoopWait& wait, std::int64_t) { wait.Sleep(wait_ms); }},
      {"a quiet descriptor until the deadline",
       [&](EventLoopWait& wait, std::int64_t deadline) {
         EXPECT_EQ(wait.WaitUntil(fds, {}, deadline), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLoopWait wait;
    EXPECT_TRUE(
        window_events_run_inside(wait_ms, [&] { c.wait(wait, wait.MonotonicMs() + wait_ms); }));
  }
}

// Input ends a wait until a deadline while window events come and go.
TEST_F(EventLoopWaitTest, WaitUntilEndsWhenADescriptorTurnsReadable) {
  EventLoopWait wait;
  Pipe line;
  WindowEventsDuringWait events;
  const std::int64_t deadline = wait.MonotonicMs() + long_limit_ms;
  int ready = -1;
  {
    Later writer([&] { line.put_byte(); });
    const int fds[] = {line.read_end()};
    ready = wait.WaitUntil(fds, {}, deadline);
  }
  EXPECT_EQ(ready, 1);
  EXPECT_LT(wait.MonotonicMs(), deadline - long_limit_ms / 2) << "input did not end the wait";
}

// A negative descriptor stands for a device without one (or gone): it is left out.
TEST_F(EventLoopWaitTest, LeavesNegativeDescriptorsOut) {
  EventLoopWait wait;
  const int fds[] = {-1, -1};
  QElapsedTimer waited;
  waited.start();
  EXPECT_EQ(wait.Wait(fds, fds, 40), 0);
  EXPECT_GE(waited.elapsed(), 35);
}

}  // namespace
