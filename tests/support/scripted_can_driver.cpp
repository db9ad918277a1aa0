/*
 * Simulates a CAN device with a queue of frames ordered by due time. Sending records a frame and
 * schedules its echo, rule answers and responder answers; receiving takes the front frame once the
 * clock reaches it. One mutex guards the script, the queue and the record, while the condition
 * variable wakes the receiver for new frames and the test when the receiver comes back. Lifecycle
 * facts go to a shared log that outlives the driver.
 */
#include "tests/support/scripted_can_driver.h"

#include <chrono>
#include <iterator>
#include <utility>

namespace {

bool same_frame(const KCanFrame& a, const KCanFrame& b) { return a.id == b.id && a.SameData(b); }

}  // namespace

ScriptedCanDriver::ScriptedCanDriver(std::shared_ptr<Log> log)
    : log_(std::move(log)), start_tick_(system_wait_clock().TickMs()) {}

// Time restarts at zero here. The clock is held by pointer, so it must outlive the driver's use of
// it.
void ScriptedCanDriver::SetClock(WaitClock& clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = &clock;
  start_tick_ = clock.TickMs();
}

ScriptedCanDriver::~ScriptedCanDriver() {
  log_->closed_before_destroyed = log_->close_calls > 0;
  log_->destroyed = true;
}

bool ScriptedCanDriver::Init(const char* device_name) {
  ++log_->init_calls;
  KCanDriver::Init(device_name);
  open_ = opens_on_init_.load();
  return open_;
}

std::int32_t ScriptedCanDriver::Close() {
  ++log_->close_calls;
  if (in_receive_) log_->closed_while_receiving = true;
  // Runs without the mutex and before the open flag drops, so the callback may query the driver
  // and still finds it in its earlier state.
  if (log_->on_close) log_->on_close();
  open_ = false;
  return 0;
}

bool ScriptedCanDriver::IsOpen() { return open_; }

bool ScriptedCanDriver::Receive(KCanFrame& frame) {
  in_receive_ = true;
  if (!open_ && log_->close_calls > 0) log_->received_after_close = true;
  bool filled = false;
  if (flood_) {
    // The running number goes out high byte first: 258 becomes 01 02. Only 16 bits are sent, so it
    // repeats after 65536 frames.
    const std::int64_t number = produced_++;
    frame.id = 0x180;
    frame.len = 2;
    frame.data[0] = static_cast<std::uint8_t>(number >> 8);
    frame.data[1] = static_cast<std::uint8_t>(number);
    filled = true;
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    // Coming back for another frame shows that the caller has finished with the last one, which is
    // what WaitSettled waits for.
    handed_out_ = false;
    changed_.notify_all();
    // Waiting releases the mutex, so a test can schedule frames meanwhile, and doing so ends the
    // pause early.
    if (!FrameDue()) changed_.wait_for(lock, std::chrono::milliseconds(1));
    if (FrameDue()) {
      frame = pending_.front().frame;
      pending_.pop_front();
      handed_out_ = true;
      ++produced_;
      filled = true;
    }
  }
  in_receive_ = false;
  return filled;
}

bool ScriptedCanDriver::Send(const KCanFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failing_sends_ > 0) {
    --failing_sends_;
    return false;
  }
  sent_.push_back(frame);
  const std::int64_t now = NowLocked();
  // Scheduled before the answers, so with equal delays the echo arrives first.
  if (acknowledge_) Schedule(frame, now + acknowledge_delay_ms_);
  for (const Rule& rule : rules_) {
    if (same_frame(rule.request, frame)) Schedule(rule.answer, now + rule.delay_ms);
  }
  if (responder_) {
    // The responder runs with the mutex held, so it must not call driver methods that lock it,
    // such as Inject or Sent.
    for (const KCanFrame& answer : responder_(frame)) Schedule(answer, now + responder_delay_ms_);
  }
  return true;
}

void ScriptedCanDriver::FailSends(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  failing_sends_ = count;
}

void ScriptedCanDriver::Answer(const KCanFrame& request, const KCanFrame& answer, int delay_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back({request, answer, delay_ms});
}

void ScriptedCanDriver::SetResponder(Responder responder, int delay_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
  responder_delay_ms_ = delay_ms;
}

void ScriptedCanDriver::SetAcknowledge(bool on, int delay_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  acknowledge_ = on;
  acknowledge_delay_ms_ = delay_ms;
}

void ScriptedCanDriver::Inject(const KCanFrame& frame, int delay_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  Schedule(frame, NowLocked() + delay_ms);
}

std::vector<KCanFrame> ScriptedCanDriver::Sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

std::int64_t ScriptedCanDriver::Now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return NowLocked();
}

std::int64_t ScriptedCanDriver::NowLocked() const {
  // The cast to 32 bits keeps the difference right when the tick counter wraps: from 0xFFFFFFF0 to
  // 0x10 gives 32 ms.
  return static_cast<std::uint32_t>(clock_.load()->TickMs() - start_tick_);
}

int ScriptedCanDriver::MsToNextFrame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.empty()) return -1;
  const std::int64_t left = pending_.front().due - NowLocked();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool ScriptedCanDriver::WaitSettled(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [this] { return !FrameDue() && !handed_out_; });
}

// Searches from the back and stops at an equal due time, so frames due together keep the order in
// which they were scheduled. With 10 and 20 queued, a new 10 goes between them.
void ScriptedCanDriver::Schedule(const KCanFrame& frame, std::int64_t due) {
  auto place = pending_.end();
  while (place != pending_.begin() && std::prev(place)->due > due) --place;
  pending_.insert(place, Pending{due, frame});
  changed_.notify_all();
}

bool ScriptedCanDriver::FrameDue() const {
  return !pending_.empty() && pending_.front().due <= NowLocked();
}
