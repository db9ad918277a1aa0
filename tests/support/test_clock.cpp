/*
 * Serves time to code under test from counters, so a wait need not sleep for its timeout. Wait
 * lets PassTime settle how much time goes by, records the request, runs the callback and then
 * counts the ready descriptors. Unless real readings are chosen, now_ms_ supplies wall time and
 * ticks, while passed_ms_ grows with waits in each mode. The mutex guards the list of waits alone.
 */
#include "tests/support/test_clock.h"

#include <utility>

#include "platform/clock.h"
#include "protocol/day_time.h"

std::int64_t TestClock::WallMs() {
  return readings_ == Readings::real ? unix_time_ms() : now_ms_.load();
}

std::uint32_t TestClock::TickMs() {
  // The cast keeps the low 32 bits, so a time of 4294967296 reads as tick 0.
  return readings_ == Readings::real ? tick_count_ms() : static_cast<std::uint32_t>(now_ms_.load());
}

int TestClock::Wait(std::span<const int> readable, std::span<const int> writable, int timeout_ms) {
  const int waited = PassTime(readable, writable, timeout_ms);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.push_back(WaitRecord{std::vector<int>(readable.begin(), readable.end()),
                                std::vector<int>(writable.begin(), writable.end()), timeout_ms,
                                waited});
  }
  // Called with the mutex released, so the callback may itself ask for Waits() or Timeouts().
  if (on_wait_) on_wait_(waited);
  return ReadyNow(readable, writable);
}

int TestClock::ReadyNow(std::span<const int> readable, std::span<const int> writable) {
  int ready = 0;
  for (const int fd : readable) ready += Readable(fd) ? 1 : 0;
  for (const int fd : writable) ready += fd >= 0 && Writable(fd) ? 1 : 0;
  return ready;
}

int TestClock::PassTime(std::span<const int> readable, std::span<const int> writable,
                        int timeout_ms) {
  if (script_.settle) script_.settle();
  if (ReadyNow(readable, writable) != 0) return 0;
  if (readings_ != Readings::moved_by_waits || !script_.ms_to_next) {
    // Nothing scripted can make a descriptor readable: the whole time passes (a wait without
    // limit, which would never end here, passes none).
    const int step = timeout_ms >= 0 ? timeout_ms : 0;
    if (readings_ == Readings::moved_by_waits) {
      Advance(step);
    } else {
      // The wall reading stays put here; moving passed_ms_ alone still lets a deadline loop end.
      passed_ms_ += step;
    }
    return step;
  }
  int waited = 0;
  while (timeout_ms < 0 || waited < timeout_ms) {
    const int next = script_.ms_to_next();
    int step = timeout_ms < 0 ? next : timeout_ms - waited;
    // Stops at the nearer of event and limit: with 100 ms asked and an event in 30, the first step
    // is 30, and at most 70 remain.
    if (next >= 0 && next < step) step = next;
    if (step < 0) break;      // no limit and nothing ahead
    if (step == 0) step = 1;  // an event due now that did not settle: move on regardless
    Advance(step);
    waited += step;
    script_.settle();
    if (ReadyNow(readable, writable) != 0) break;
  }
  return waited;
}

void TestClock::SetScript(Script script) { script_ = std::move(script); }

void TestClock::SetOnWait(std::function<void(int)> on_wait) { on_wait_ = std::move(on_wait); }

std::vector<TestClock::WaitRecord> TestClock::Waits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waits_;
}

std::vector<int> TestClock::Timeouts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int> timeouts;
  for (const WaitRecord& record : waits_) timeouts.push_back(record.timeout_ms);
  return timeouts;
}

void TestClock::ClearWaits() {
  std::lock_guard<std::mutex> lock(mutex_);
  waits_.clear();
}
