// The system's wait clock, through which the drivers, the receive thread and the request
// client read the time and wait in the programs.
#include "comm/wait_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/clock.h"
#include "platform/input_wait.h"
#include "protocol/day_time.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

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

TEST(SystemWaitClock, ReadableDescriptorEndsTheWaitAndIsCounted) {
  WakeEvent ready;
  WakeEvent idle;
  ready.Signal();
  const int fds[] = {idle.fd(), -1, ready.fd()};
  const auto start = steady_clock::now();
  EXPECT_EQ(system_wait_clock().Wait(fds, 3, 10'000), 1);
  EXPECT_LT(steady_clock::now() - start, milliseconds(5000));

  std::thread waker([&] {
    std::this_thread::sleep_for(milliseconds(30));
    idle.Signal();
  });
  EXPECT_EQ(system_wait_clock().Wait(fds, 1, 10'000), 1) << "a signal from another thread";
  waker.join();
}

// Without a descriptor to watch (none given, or only negative ones) a wait is a plain pause
// that runs its whole time; with one that stays unreadable it ends with 0 when the time is up.
TEST(SystemWaitClock, WaitWithoutReadinessRunsItsTime) {
  WakeEvent idle;
  const int none[] = {-1};
  const int unreadable[] = {idle.fd()};
  struct Case {
    const char* what;
    const int* fds;
    int count;
  };
  for (const Case& c : {Case{"no descriptors", nullptr, 0}, Case{"negative only", none, 1},
                        Case{"unreadable", unreadable, 1}}) {
    SCOPED_TRACE(c.what);
    const auto start = steady_clock::now();
    EXPECT_EQ(system_wait_clock().Wait(c.fds, c.count, 20), 0);
    EXPECT_GE(steady_clock::now() - start, milliseconds(20));
  }
  const auto start = steady_clock::now();
  system_wait_clock().Sleep(20);
  EXPECT_GE(steady_clock::now() - start, milliseconds(20));
}

}  // namespace
