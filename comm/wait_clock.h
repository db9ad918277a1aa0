#pragma once

#include <cstdint>

// Where the CAN drivers, the receive thread and the request client read the time and wait.
// The programs use system_wait_clock(); a test hands in a clock of its own, whose waits move
// its time on at once and still see descriptors that are readable for real.
class WaitClock {
 public:
  virtual ~WaitClock() = default;

  // Milliseconds since 1970-01-01 00:00 UTC by the time of day (unix_time_ms).
  virtual std::int64_t WallMs() = 0;
  // The tick count (tick_count_ms): monotonic milliseconds, wrapping after 2^32.
  virtual std::uint32_t TickMs() = 0;
  // Waits until one of the count descriptors is readable or timeout_ms passes (-1: no limit);
  // negative descriptors are ignored, and with none at all it is a plain pause. Gives the
  // number of ready descriptors, 0 when the time ran out, -1 when the wait failed.
  virtual int Wait(const int* fds, int count, int timeout_ms) = 0;

  // A pause of ms milliseconds that nothing ends early.
  void Sleep(int ms) { Wait(nullptr, 0, ms); }
};

// The system's clocks, poll and sleep.
WaitClock& system_wait_clock();
