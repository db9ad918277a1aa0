#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/wait_clock.h"

namespace {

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

TEST(ClockTest, TickCountAdvancesWithSleep) {
  const std::uint32_t start = tick_count_ms();
  system_wait_clock().Sleep(30);
  EXPECT_GE(static_cast<std::uint32_t>(tick_count_ms() - start), 30u);
}

}  // namespace
