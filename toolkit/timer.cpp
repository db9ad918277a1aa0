#include "toolkit/timer.h"

#include <QThread>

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
    timer_.start(interval_);
  } else {
    timer_.stop();
  }
}

void TimerWake::Wake() {
  if (QThread::currentThread() == gui_thread_.thread()) {
    WakeHere();
  } else {
    QMetaObject::invokeMethod(
        &gui_thread_, [this] { WakeHere(); }, Qt::QueuedConnection);
  }
}

void TimerWake::WakeHere() {
  if (timer_) timer_->Wake();
}
