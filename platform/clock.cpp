#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

std::uint32_t ticks_from_monotonic(std::uint64_t seconds, std::uint64_t nanoseconds) {
  // Unsigned 64-bit arithmetic wraps, it never overflows; the cast keeps the low bits.
  return static_cast<std::uint32_t>(seconds * 1000u + nanoseconds / 1000000u);
}

std::uint32_t tick_count_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return ticks_from_monotonic(static_cast<std::uint64_t>(now.tv_sec),
                              static_cast<std::uint64_t>(now.tv_nsec));
}

void sleep_for_ms(int milliseconds) {
  if (milliseconds <= 0) {
    sched_yield();
    return;
  }
  timespec rest{};
  rest.tv_sec = milliseconds / 1000;
  rest.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // A signal cuts the sleep short: sleep on for the time that is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &rest, &rest) == EINTR) {
  }
}
