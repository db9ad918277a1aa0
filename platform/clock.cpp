#include "platform/clock.h"

#include <time.h>

std::uint32_t ticks_from_monotonic(std::uint64_t seconds, std::uint64_t nanoseconds) {
  // Unsigned 64-bit arithmetic wraps, it never overflows; the cast keeps the low bits.
  return static_cast<std::uint32_t>(seconds * 1000u + nanoseconds / 1000000u);
}

std::int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::uint32_t tick_count_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return ticks_from_monotonic(static_cast<std::uint64_t>(now.tv_sec),
                              static_cast<std::uint64_t>(now.tv_nsec));
}
