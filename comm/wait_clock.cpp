/*
 * Forwards time readings and waits to the platform functions, through one object without state of
 * its own that all callers share.
 */
#include "comm/wait_clock.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/input_wait.h"
#include "protocol/day_time.h"

namespace {

class SystemWaitClock final : public WaitClock {
 public:
  std::int64_t WallMs() override { return unix_time_ms(); }
  std::uint32_t TickMs() override { return tick_count_ms(); }
  int Wait(const int* fds, int count, int timeout_ms) override {
    // A pause is the system's one sleep; a wait on descriptors is poll's.
    const bool any_fd = fds != nullptr && count > 0 &&
                        std::any_of(fds, fds + count, [](int fd) { return fd >= 0; });
    // Descriptors {-1} with 50 ms sleep and give 0; with -1 there is no length to sleep, so
    // wait_for_input takes it.
    if (!any_fd && timeout_ms >= 0) {
      sleep_ms(timeout_ms);
      return 0;
    }
    return wait_for_input(fds, count, timeout_ms);
  }
};

}  // namespace

WaitClock& system_wait_clock() {
  static SystemWaitClock clock;
  return clock;
}
