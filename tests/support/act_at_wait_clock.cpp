/*
 * Passes waits on to the system's clock and runs the stored action once, on the thread whose wait
 * was chosen.
 */
#include "tests/support/act_at_wait_clock.h"

#include "platform/stop_signal.h"

int ActAtWaitClock::Wait(std::span<const int> readable, std::span<const int> writable,
                         int timeout_ms) {
  ++waits_;
  // When two threads' waits are chosen together, the exchange lets one through.
  if (acted_ || !chosen_(readable, writable, timeout_ms) || acted_.exchange(true)) {
    return system_wait_clock().Wait(readable, writable, timeout_ms);
  }
  asked_ms_ = timeout_ms;
  act_();
  ready_ = system_wait_clock().Wait(readable, writable, held_ms_);
  return ready_;
}

ActAtWaitClock stop_at_wait(ActAtWaitClock::Choice chosen) {
  return ActAtWaitClock(std::move(chosen), note_stop_signal, -1);
}
