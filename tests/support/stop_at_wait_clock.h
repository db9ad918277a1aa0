#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "platform/wait_clock.h"

// The system's clock, except for one wait: the first that `chosen` accepts notes a stop as
// it begins and then runs without limit, so that only the stop can end it. Every other wait
// is the system's, as asked. The stop is the process's and stays set: a test that uses this
// runs in a process of its own.
class StopAtWaitClock final : public WaitClock {
 public:
  using Choice = std::function<bool(std::span<const int> readable, std::span<const int> writable,
                                    int timeout_ms)>;

  explicit StopAtWaitClock(Choice chosen) : chosen_(std::move(chosen)) {}

  std::int64_t WallMs() override { return system_wait_clock().WallMs(); }
  std::uint32_t TickMs() override { return system_wait_clock().TickMs(); }
  std::int64_t MonotonicMs() override { return system_wait_clock().MonotonicMs(); }
  int Wait(std::span<const int> readable, std::span<const int> writable, int timeout_ms) override;

  // Whether the chosen wait has begun (and the stop was noted).
  bool Stopped() const { return stopped_; }

 private:
  Choice chosen_;
  std::atomic<bool> stopped_{false};
};

// The choice of a wait for room to write: one that names a descriptor to write.
inline bool waits_for_room(std::span<const int>, std::span<const int> writable, int) {
  return !writable.empty();
}
