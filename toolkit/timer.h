#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <optional>
#include <thread>

#include "platform/wait_clock.h"
#include "toolkit/forms.h"

// A timer on the GUI thread: OnTimer runs every Interval milliseconds while the timer
// is Enabled, Interval is above 0 and the timer is not resting. It starts enabled with
// 1000 ms, not resting.
//
// A timer whose owner has nothing for it to do rests: it keeps its Enabled state and its
// Interval, as users set and read them, but does not tick until the owner wakes it.
class TTimer : public QObject {
 public:
  explicit TTimer(TComponent* owner);

  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer;

  // Holds the ticks back until Wake; a waking timer's first tick comes one Interval later.
  void Rest();
  void Wake();
  // Whether ticks are coming: enabled, with a positive interval, and not resting.
  bool Active() const { return timer_.isActive(); }

 private:
  void Update();

  QTimer timer_;
  int interval_ = 1000;
  bool enabled_ = true;
  bool resting_ = false;
};

// Wakes a resting timer from any thread: on the timer's own thread at once; from another
// thread through a descriptor that the GUI thread watches, so that the timer itself is touched
// on the GUI thread only and nothing that the other thread made is freed there. Made on the
// GUI thread by the timer's user, and kept as long as the user; the timer may go first (its
// owner window freed), and waking then does nothing.
class TimerWake {
 public:
  // The user's pointer to its timer, read on the GUI thread only.
  explicit TimerWake(const QPointer<TTimer>& timer);
  ~TimerWake();
  TimerWake(const TimerWake&) = delete;
  TimerWake& operator=(const TimerWake&) = delete;

  void Wake();

 private:
  void WakeHere();

  const QPointer<TTimer>& timer_;
  const std::thread::id gui_thread_;
  WakeEvent from_other_threads_;
  std::optional<QSocketNotifier> watch_;  // the descriptor on the GUI thread
  QObject queued_;  // where no descriptor could be made: the context of queued wakes
};
