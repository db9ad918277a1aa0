#include "platform/clock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "platform/wait_clock.h"
#include "tests/support/stop_test_process.h"

namespace {

// 50 days: the tick count has wrapped (after 49.7 days), however long the machine is up.
constexpr long fifty_days_s = 50L * 24 * 60 * 60;
constexpr std::int64_t tick_wrap_ms = std::int64_t{1} << 32;

// The children this process starts from now on see the monotonic clock `seconds` ahead: they
// run in a time namespace of their own. 0, or the errno value of what the system refused.
int move_childrens_monotonic_clock_ahead(long seconds) {
  if (unshare(CLONE_NEWTIME) != 0) return errno;
  const int offsets = open("/proc/self/timens_offsets", O_WRONLY | O_CLOEXEC);
  if (offsets < 0) return errno;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "monotonic %ld 0\n", seconds);
  const int error = write(offsets, line, static_cast<size_t>(length)) == length ? 0 : errno;
  close(offsets);
  return error;
}

std::int64_t steady_ms() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  return duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Read in a process whose monotonic clock is past the tick count's first wrap: the monotonic
// milliseconds are the clock's own, in 64 bits; the tick count has wrapped. 0 when so.
int read_past_the_wrap() {
  const std::int64_t before = steady_ms();
  const std::int64_t monotonic = monotonic_ms();
  const std::int64_t waits_by = system_wait_clock().MonotonicMs();
  const std::uint32_t tick = system_wait_clock().TickMs();
  const std::int64_t after = steady_ms();
  std::fprintf(stderr,
               "monotonic clock %lld..%lld ms: monotonic_ms %lld, MonotonicMs %lld, tick %u\n",
               static_cast<long long>(before), static_cast<long long>(after),
               static_cast<long long>(monotonic), static_cast<long long>(waits_by), tick);
  if (before < tick_wrap_ms) return 2;  // the clock was not moved ahead
  const bool own_time =
      before <= monotonic && monotonic <= after && before <= waits_by && waits_by <= after;
  const bool wrapped_tick = static_cast<std::uint32_t>(tick - static_cast<std::uint32_t>(before)) <=
                            static_cast<std::uint32_t>(after - before);
  return own_time && wrapped_tick ? 0 : 1;
}

TEST(ClockTest, TicksAreTheLow32BitsOfMonotonicMilliseconds) {
  struct Case {
    std::uint64_t seconds;
    std::uint64_t nanoseconds;
    std::uint32_t ticks;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, 999999, 0},                       // below a millisecond
      {1, 999999999, 1999},                 // milliseconds are cut, not rounded
      {4294967, 295000000, 0xFFFFFFFFu},    // the last count before the wrap
      {4294967, 296000000, 0},              // 2^32 ms: the count starts again
      {8589934, 592000001, 0},              // twice round
      {0xFFFFFFFFFFFFull, 0, 0xFFFFFC18u},  // (2^48 - 1) s: 1000 * 2^48 - 1000 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s " << c.nanoseconds << " ns");
    EXPECT_EQ(ticks_from_monotonic(c.seconds, c.nanoseconds), c.ticks);
  }
}

TEST(ClockTest, DifferenceOfTicksHoldsAcrossTheWrap) {
  const std::uint32_t before = ticks_from_monotonic(4294967, 290000000);  // 5 ms before the wrap
  const std::uint32_t after = ticks_from_monotonic(4294967, 303000000);   // 8 ms after it
  EXPECT_LT(after, before);
  EXPECT_EQ(static_cast<std::uint32_t>(after - before), 13u);
}

TEST(ClockTest, TickCountFollowsTheMonotonicClock) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  const auto steady_ms = [] {
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  const std::uint32_t before = steady_ms();
  const std::uint32_t tick = tick_count_ms();
  const std::uint32_t after = steady_ms();
  EXPECT_LE(static_cast<std::uint32_t>(tick - before), static_cast<std::uint32_t>(after - before));
}

// On a machine up for less than 49.7 days the tick count and the monotonic milliseconds agree;
// in a process whose monotonic clock is 50 days ahead they part.
TEST(ClockTest, MonotonicTimeGoesOnPastTheTickCountsWrap) {
  const StopTestResult result = expect_stop_test_passes_where_possible([] {
    const int refused = move_childrens_monotonic_clock_ahead(fifty_days_s);
    if (refused != 0) {
      std::fprintf(stderr, "no time namespace for a child here: error %d\n", refused);
      return StopTestResult::not_possible_here;
    }
    const int code = exit_code_of_child(read_past_the_wrap);
    std::fprintf(stderr, "the child's exit code: %d\n", code);
    return passed_if(code == 0);
  });
  if (result == StopTestResult::not_possible_here) {
    GTEST_SKIP() << "no time namespace for a child here";
  }
}

TEST(ClockTest, TickCountAdvancesWithSleep) {
  const std::uint32_t start = tick_count_ms();
  system_wait_clock().Sleep(30);
  EXPECT_GE(static_cast<std::uint32_t>(tick_count_ms() - start), 30u);
}

}  // namespace
