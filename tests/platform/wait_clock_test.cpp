// The one way to wait: the system clock's waits on descriptors to read and to write, its
// pauses, its looks without waiting, the wake event, and the waits a stop ends.
#include "platform/wait_clock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/stop_signal.h"
#include "protocol/day_time.h"
#include "tests/support/stop_test_process.h"
#include "tests/support/test_clock.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A pipe whose ends close with the test.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(ends), 0); }
  ~Pipe() {
    for (int end : ends) {
      if (end >= 0) close(end);
    }
  }
  int read_end() const { return ends[0]; }
  int write_end() const { return ends[1]; }
  void put(char byte) const { EXPECT_EQ(write(ends[1], &byte, 1), 1); }
  // Fills the pipe until it takes no more: its write end is no longer writable.
  void fill() const {
    ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
    const std::vector<char> block(4096, 'x');
    while (write(ends[1], block.data(), block.size()) > 0) {
    }
  }
  void close_read_end() {
    close(ends[0]);
    ends[0] = -1;
  }
};

long elapsed_ms(steady_clock::time_point since) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - since).count();
}

TEST(SystemWaitClock, ReadsTheTickCountAndTheTimeOfDay) {
  WaitClock& clock = system_wait_clock();
  const std::uint32_t tick_before = tick_count_ms();
  const std::int64_t wall_before = unix_time_ms();
  const std::uint32_t tick = clock.TickMs();
  const std::int64_t wall = clock.WallMs();
  EXPECT_LT(static_cast<std::uint32_t>(tick - tick_before), 1000u);
  EXPECT_GE(wall, wall_before);
  EXPECT_LT(wall - wall_before, 1000);
}

TEST(SystemWaitClock, TheTickCountIsTheMonotonicTimesLow32Bits) {
  WaitClock& clock = system_wait_clock();
  const std::uint32_t tick_before = clock.TickMs();
  const std::int64_t monotonic = clock.MonotonicMs();
  const std::uint32_t tick_after = clock.TickMs();
  EXPECT_LE(static_cast<std::uint32_t>(static_cast<std::uint32_t>(monotonic) - tick_before),
            static_cast<std::uint32_t>(tick_after - tick_before));
  EXPECT_GT(monotonic, std::int64_t{0});
}

// Each case waits 60 ms at most: ready ones end at once with their count, the others run the
// whole time and give 0.
TEST(SystemWaitClock, EndsForWhatIsReadyOrRunsItsTime) {
  Pipe quiet, talking, also_talking, full;
  talking.put('a');
  also_talking.put('b');
  full.fill();
  const int none = -1;
  const int some_readable[] = {quiet.read_end(), -1, talking.read_end(), also_talking.read_end()};
  const int quiet_one[] = {quiet.read_end()};
  const int talking_one[] = {talking.read_end()};
  const int takes_output[] = {-1, quiet.write_end()};
  const int takes_none[] = {full.write_end()};
  struct Case {
    const char* what;
    std::span<const int> readable;
    std::span<const int> writable;
    int ready;  // 0: the wait runs its time
  };
  const Case cases[] = {
      {"readable ones counted, the negative left out", some_readable, {}, 2},
      {"one that takes output", {}, takes_output, 1},
      {"readable and writable at once", talking_one, takes_output, 2},
      {"no descriptors: a pause", {}, {}, 0},
      {"negative ones only: a pause", {&none, 1}, {&none, 1}, 0},
      {"nothing readable, no room to write", quiet_one, takes_none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = steady_clock::now();
    EXPECT_EQ(system_wait_clock().Wait(c.readable, c.writable, 60), c.ready);
    if (c.ready == 0) {
      EXPECT_GE(elapsed_ms(start), 60);
    } else {
      EXPECT_LT(elapsed_ms(start), 60);
    }
  }
  EXPECT_EQ(system_wait_clock().Wait(quiet_one, {}, 0), 0) << "a zero time only looks";
}

TEST(SystemWaitClock, LooksWithoutWaiting) {
  Pipe quiet, talking, full, unread;
  talking.put('a');
  full.fill();
  unread.close_read_end();
  WaitClock& clock = system_wait_clock();
  EXPECT_TRUE(clock.Readable(talking.read_end()));
  EXPECT_FALSE(clock.Readable(quiet.read_end()));
  EXPECT_FALSE(clock.Readable(-1));
  EXPECT_TRUE(clock.Writable(quiet.write_end()));
  EXPECT_FALSE(clock.Writable(full.write_end()));
  EXPECT_TRUE(clock.Writable(unread.write_end())) << "hung up: the write reports it";
  EXPECT_TRUE(clock.Writable(-1)) << "a device without descriptor always takes its bytes";
}

void on_wake_signal(int) {}

TEST(SystemWaitClock, AnInterruptedWaitGoesOnForTheTimeLeft) {
  struct sigaction action {};
  action.sa_handler = on_wake_signal;
  sigemptyset(&action.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
  Pipe quiet;
  const int fd = quiet.read_end();
  std::promise<pthread_t> waiter_id;
  auto waiter = std::async(std::launch::async, [&] {
    waiter_id.set_value(pthread_self());
    const auto start = steady_clock::now();
    const int ready = system_wait_clock().Wait({&fd, 1}, {}, 150);
    return std::make_pair(ready, elapsed_ms(start));
  });
  const pthread_t id = waiter_id.get_future().get();
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
    pthread_kill(id, SIGUSR1);
  }
  const auto [ready, waited_ms] = waiter.get();
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(ready, 0);
  EXPECT_GE(waited_ms, 150);
}

TEST(SystemWaitClock, SleepPausesItsTimeAndZeroOrLessOnlyYields) {
  auto start = steady_clock::now();
  system_wait_clock().Sleep(30);
  EXPECT_GE(elapsed_ms(start), 30);
  // A negative time read as unsigned would sleep for weeks.
  start = steady_clock::now();
  system_wait_clock().Sleep(0);
  system_wait_clock().Sleep(-1);
  EXPECT_LT(elapsed_ms(start), 5000);
}

// A descriptor that is ready ends the wait at once; a quiet one waits until the deadline, and
// a deadline that has passed only looks.
TEST(SystemWaitClock, WaitUntilEndsForWhatIsReadyOrAtItsDeadline) {
  Pipe quiet, talking;
  talking.put('a');
  const int quiet_one[] = {quiet.read_end()};
  const int talking_one[] = {talking.read_end()};
  WaitClock& clock = system_wait_clock();

  std::int64_t deadline = clock.MonotonicMs() + 60;
  EXPECT_EQ(clock.WaitUntil(quiet_one, {}, deadline), 0);
  EXPECT_GE(clock.MonotonicMs(), deadline);

  deadline = clock.MonotonicMs() + 10'000;
  EXPECT_EQ(clock.WaitUntil(talking_one, {}, deadline), 1);
  EXPECT_LT(clock.MonotonicMs(), deadline - 5'000);

  const auto start = steady_clock::now();
  EXPECT_EQ(clock.WaitUntil(quiet_one, {}, clock.MonotonicMs() - 1), 0);
  EXPECT_LT(elapsed_ms(start), 5'000);
}

// A clock whose waits end after 7 ms at most, as waits in a window's event loop end at each
// window event; its time moves only by its waits. It counts the readings of its time of day and
// tick count, which a wait until a deadline has no use for. From its hundredth wait on each
// fails, which ends a wait until a deadline: one that would never end fails the test instead of
// hanging it.
class EarlyEndingClock final : public WaitClock {
 public:
  static constexpr std::int64_t start_ms = 5'000;
  static constexpr int longest_wait_ms = 7;
  static constexpr std::size_t waits_ending_early = 100;  // then failing

  std::int64_t WallMs() override {
    ++other_readings;
    return now_ms;
  }
  std::uint32_t TickMs() override {
    ++other_readings;
    return static_cast<std::uint32_t>(now_ms);
  }
  std::int64_t MonotonicMs() override { return now_ms; }
  int Wait(std::span<const int> readable, std::span<const int> writable, int timeout_ms) override {
    timeouts.push_back(timeout_ms);
    int ready = 0;
    for (const int fd : readable) ready += Readable(fd) ? 1 : 0;
    for (const int fd : writable) ready += fd >= 0 && Writable(fd) ? 1 : 0;
    if (ready != 0) return ready;
    if (timeouts.size() > waits_ending_early) return -1;
    now_ms += timeout_ms < 0 ? longest_wait_ms : std::min(timeout_ms, longest_wait_ms);
    return 0;
  }

  std::int64_t now_ms = start_ms;
  std::vector<int> timeouts;
  int other_readings = 0;
};

// The deadline is kept by the clock's monotonic time alone: every wait that ended early is
// followed by one for the time left, none after the deadline.
TEST(WaitUntilDeadline, KeepsItsTimeThroughWaitsThatEndEarly) {
  Pipe quiet, talking;
  talking.put('a');
  constexpr int a_pause = -1;
  struct Case {
    const char* what;
    int fd;  // waited on until in_ms from now; a_pause: Sleep(in_ms)
    int in_ms;
    int ready;
    std::vector<int> timeouts;  // each wait's time, in order
    int passed_ms;
  };
  const Case cases[] = {
      {"a pause", a_pause, 30, 0, {30, 23, 16, 9, 2}, 30},
      {"a quiet descriptor until the deadline", quiet.read_end(), 20, 0, {20, 13, 6}, 20},
      {"a readable descriptor at once", talking.read_end(), 20, 1, {20}, 0},
      {"a deadline that has passed only looks", quiet.read_end(), -5, 0, {0}, 0},
      {"a pause of 0 only looks", a_pause, 0, 0, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EarlyEndingClock clock;
    if (c.fd == a_pause) {
      clock.Sleep(c.in_ms);
    } else {
      EXPECT_EQ(clock.WaitUntil({&c.fd, 1}, {}, clock.MonotonicMs() + c.in_ms), c.ready);
    }
    EXPECT_EQ(clock.timeouts, c.timeouts);
    EXPECT_EQ(clock.now_ms - EarlyEndingClock::start_ms, c.passed_ms);
    EXPECT_EQ(clock.other_readings, 0);
  }
}

// A test's clock keeps deadlines by the time its waits passed: under readings that stand or
// are the system's, a pause is one wait of its time, neither endless nor a spin on real time.
TEST(WaitUntilDeadline, APauseOnATestClockIsOneWaitWhateverItsReadings) {
  const TestClock::Readings readings[] = {TestClock::Readings::moved_by_waits,
                                          TestClock::Readings::standing, TestClock::Readings::real};
  for (const TestClock::Readings reading : readings) {
    SCOPED_TRACE(static_cast<int>(reading));
    TestClock clock(reading);
    // A pause that went on for ever stops here, after ten waits.
    clock.SetOnWait([&clock](int) {
      if (clock.Waits().size() == 10) clock.Advance(1'000'000);
    });
    clock.Sleep(100);
    EXPECT_EQ(clock.Timeouts(), std::vector<int>{100});
    EXPECT_EQ(clock.MonotonicMs(), 100);
  }
}

// The stop ends a wait on other descriptors or on none, whether a signal or the program noted it,
// and whether it came before the wait or during it.
TEST(StopInChild, AStopEndsEveryWait) {
  struct Case {
    const char* what;
    bool by_signal;
    bool before_the_wait;
    bool on_a_descriptor;
  };
  const Case cases[] = {
      {"SIGTERM during a wait without limit on a quiet pipe", true, false, true},
      {"noted during a pause", false, false, false},
      {"noted before a wait on a quiet pipe", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_stop_test_passes([&c] {
      if (c.by_signal) install_stop_signals();
      Pipe quiet;
      const int fd = quiet.read_end();
      const auto stop = [&] {
        if (c.by_signal) {
          raise(SIGTERM);
        } else {
          note_stop_signal();
        }
      };
      if (c.before_the_wait) stop();
      std::thread stopper;
      if (!c.before_the_wait) {
        stopper = std::thread([&] {
          std::this_thread::sleep_for(milliseconds(50));
          stop();
        });
      }
      const int ready = c.on_a_descriptor ? system_wait_clock().Wait({&fd, 1}, {}, -1)
                                          : system_wait_clock().Wait({}, {}, 60'000);
      if (stopper.joinable()) stopper.join();
      return passed_if(ready == 1);
    });
  }
}

TEST(StopInChild, AStopDoesNotCutASleepShort) {
  expect_stop_test_passes([] {
    note_stop_signal();
    const auto start = steady_clock::now();
    system_wait_clock().Sleep(40);
    return passed_if(elapsed_ms(start) >= 40);
  });
}

TEST(WakeEvent, SignalFromAnotherThreadEndsAWait) {
  WakeEvent event;
  ASSERT_GE(event.fd(), 0);
  EXPECT_FALSE(system_wait_clock().Readable(event.fd()));
  std::thread signaller([&] {
    std::this_thread::sleep_for(milliseconds(20));
    event.Signal();
  });
  const int fd = event.fd();
  EXPECT_EQ(system_wait_clock().Wait({&fd, 1}, {}, 10'000), 1);
  signaller.join();
}

TEST(WakeEvent, ClearDrainsEverySignalSoFar) {
  WakeEvent event;
  WaitClock& clock = system_wait_clock();
  event.Signal();
  event.Signal();
  EXPECT_TRUE(clock.Readable(event.fd()));
  EXPECT_TRUE(clock.Readable(event.fd())) << "looking does not drain";
  event.Clear();
  EXPECT_FALSE(clock.Readable(event.fd()));
  event.Clear();  // an empty event stays empty
  event.Signal();
  EXPECT_TRUE(clock.Readable(event.fd()));
}

}  // namespace
