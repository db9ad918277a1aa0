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

void TTimer::Update() {
  if (enabled_ && interval_ > 0) {
    timer_.start(interval_);
  } else {
    timer_.stop();
  }
}
