#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, from the monotonic clock, as an
// unsigned 32-bit count that wraps after about 49.7 days. Differences of two
// counts taken in unsigned 32-bit arithmetic stay right across the wrap.
std::uint32_t tick_count_ms();

// Milliseconds since the same start from the same clock, in 64 bits: they never wrap.
std::int64_t monotonic_ms();

// The tick count for a monotonic clock reading: the low 32 bits of its
// milliseconds.
std::uint32_t ticks_from_monotonic(std::uint64_t seconds, std::uint64_t nanoseconds);
