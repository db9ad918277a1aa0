#pragma once

#include <QTimer>

#include "toolkit/forms.h"

// A timer on the GUI thread: OnTimer runs every Interval milliseconds while the timer
// is Enabled and Interval is above 0. It starts enabled with 1000 ms.
class TTimer : public QObject {
 public:
  explicit TTimer(TComponent* owner);

  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer;

 private:
  void Update();

  QTimer timer_;
  int interval_ = 1000;
  bool enabled_ = true;
};
