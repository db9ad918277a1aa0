/*
 * Runs a periodic handler and lets other threads end the timer's rest. The setters, Rest and Wake
 * only record state; Update alone turns it into a running or stopped QTimer. Each route of
 * TimerWake::Wake ends in WakeHere on the GUI thread.
 */
#include "toolkit/timer.h"

#include "toolkit/application.h"

TTimer::TTimer(TComponent* owner) : QObject(owner) {
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (OnTimer) Application->Guarded([this] { OnTimer(this); });
  });
  Update();
}

void TTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Update();
}

void TTimer::Rest() {
  if (resting_) return;
  resting_ = true;
  Update();
}

// A timer that already ticks keeps its rhythm.
void TTimer::Wake() {
  if (!resting_) return;
  resting_ = false;
  Update();
}

void TTimer::Update() {
  if (enabled_ && interval_ > 0 && !resting_) {
    // Starting a running QTimer begins a full new interval, which is why Wake returns early when
    // the timer is not resting.
    timer_.start(interval_);
  } else {
    timer_.stop();
  }
}

TimerWake::TimerWake(const QPointer<TTimer>& timer)
    : timer_(timer), gui_thread_(std::this_thread::get_id()) {
  if (from_other_threads_.fd() < 0) return;
  watch_.emplace(from_other_threads_.fd(), QSocketNotifier::Read);
  QObject::connect(&*watch_, &QSocketNotifier::activated, &*watch_, [this] {
    // The notifier fires while its descriptor is readable, so the signal is cleared before the
    // wake.
    from_other_threads_.Clear();
    WakeHere();
  });
}

TimerWake::~TimerWake() = default;

void TimerWake::Wake() {
  if (std::this_thread::get_id() == gui_thread_) {
    WakeHere();
  } else if (watch_) {
    from_other_threads_.Signal();
  } else {
    // queued_ belongs to the thread that made this object, so the lambda runs there.
    QMetaObject::invokeMethod(
        &queued_, [this] { WakeHere(); }, Qt::QueuedConnection);
  }
}

void TimerWake::WakeHere() {
  if (timer_) timer_->Wake();
}
