/*
 * Forwards waits to the system clock, noting a stop at one of them.
 */
#include "tests/support/stop_at_wait_clock.h"

#include "platform/stop_signal.h"

int StopAtWaitClock::Wait(std::span<const int> readable, std::span<const int> writable,
                          int timeout_ms) {
  // When two threads' waits are both accepted, exchange returns false to just one.
  if (stopped_ || !chosen_(readable, writable, timeout_ms) || stopped_.exchange(true)) {
    return system_wait_clock().Wait(readable, writable, timeout_ms);
  }
  note_stop_signal();
  return system_wait_clock().Wait(readable, writable, -1);
}
