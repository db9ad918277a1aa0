#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "platform/wait_clock.h"

// The system's clock, except for one wait: the first that `chosen` accepts runs `act` as it
// begins and then lasts `held_ms` (-1: without limit) whatever it asked for, so that only what
// `act` brought about (a stop, a device gone) ends it in time. Every other wait is the
// system's, as asked.
class ActAtWaitClock final : public WaitClock {
 public:
  using Choice = std::function<bool(std::span<const int> readable, std::span<const int> writable,
                                    int timeout_ms)>;

  ActAtWaitClock(Choice chosen, std::function<void()> act, int held_ms)
      : chosen_(std::move(chosen)), act_(std::move(act)), held_ms_(held_ms) {}

  std::int64_t WallMs() override { return system_wait_clock().WallMs(); }
  std::uint32_t TickMs() override { return system_wait_clock().TickMs(); }
  std::int64_t MonotonicMs() override { return system_wait_clock().MonotonicMs(); }
  int Wait(std::span<const int> readable, std::span<const int> writable, int timeout_ms) override;

  // Whether the chosen wait has begun (and `act` ran).
  bool Acted() const { return acted_; }
  // What the chosen wait asked for, and what ended it: 0 its time, above 0 a descriptor.
  int AskedMs() const { return asked_ms_; }
  int Ready() const { return ready_; }
  // Every wait so far, the chosen one among them.
  int Waits() const { return waits_; }

 private:
  Choice chosen_;
  std::function<void()> act_;
  int held_ms_;
  std::atomic<bool> acted_{false};
  std::atomic<int> asked_ms_{0};
  std::atomic<int> ready_{0};
  std::atomic<int> waits_{0};
};

// The choice of the first wait, whatever it waits for.
inline bool any_wait(std::span<const int>, std::span<const int>, int) { return true; }

// The choice of a wait for room to write: one that names a descriptor to write.
inline bool waits_for_room(std::span<const int>, std::span<const int> writable, int) {
  return !writable.empty();
}

// The clock whose chosen wait notes a stop as it begins and lasts until the stop ends it. The
// stop is the process's and stays set: a test that uses this runs in a process of its own.
ActAtWaitClock stop_at_wait(ActAtWaitClock::Choice chosen);
