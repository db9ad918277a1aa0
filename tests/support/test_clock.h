#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "platform/wait_clock.h"

// A clock for the classes that wait through a WaitClock; every wait returns at once and is
// recorded. How its time goes:
// - moved_by_waits: the time moves only when the test or a wait moves it. A wait passes its
//   time up to the first moment one of its descriptors is ready for real (looked at without
//   waiting), a scripted event (a frame falling due) makes one ready, or its time runs out.
// - standing: only the test moves the time; a wait passes none of it.
// - real: the readings are the system's; for code on real lines whose pauses a test counts.
// Deadlines (MonotonicMs) are kept in every case by the time the waits passed and the test
// moved, from 0, so that a pause under standing or real readings ends after its one wait.
class TestClock final : public WaitClock {
 public:
  enum class Readings { moved_by_waits, standing, real };

  struct WaitRecord {
    std::vector<int> fds;           // the descriptors waited on for reading
    std::vector<int> writable_fds;  // and for writing
    int timeout_ms;                 // what the caller asked for
    int waited_ms;                  // the time the wait passed
  };

  // What lies ahead: the milliseconds until the next scripted event (-1: none), and how to
  // wait until everything due by now has happened.
  struct Script {
    std::function<int()> ms_to_next;
    std::function<void()> settle;
  };

  explicit TestClock(Readings readings = Readings::moved_by_waits) : readings_(readings) {}

  std::int64_t WallMs() override;
  std::uint32_t TickMs() override;
  std::int64_t MonotonicMs() override { return passed_ms_; }
  int Wait(std::span<const int> readable, std::span<const int> writable, int timeout_ms) override;

  // Sets the time (milliseconds since 1970, which is the line clock below 1,000,000,000);
  // deadlines are not moved by it.
  void Set(std::int64_t ms) { now_ms_ = ms; }
  void Advance(std::int64_t ms) {
    now_ms_ += ms;
    passed_ms_ += ms;
  }
  std::int64_t Now() const { return now_ms_; }

  void SetScript(Script script);
  // Called with the time each wait moved, after it was recorded.
  void SetOnWait(std::function<void(int waited_ms)> on_wait);

  std::vector<WaitRecord> Waits() const;
  // The time each wait asked for, in order.
  std::vector<int> Timeouts() const;
  void ClearWaits();

 private:
  // Moves the time as the wait would have passed it; the time waited.
  int PassTime(std::span<const int> readable, std::span<const int> writable, int timeout_ms);
  // How many of the descriptors are ready now, looked at without waiting.
  int ReadyNow(std::span<const int> readable, std::span<const int> writable);

  const Readings readings_;
  std::atomic<std::int64_t> now_ms_{0};
  std::atomic<std::int64_t> passed_ms_{0};
  Script script_;
  std::function<void(int)> on_wait_;
  mutable std::mutex mutex_;
  std::vector<WaitRecord> waits_;
};
