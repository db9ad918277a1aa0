#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "tests/support/thread_wakeups.h"
#include "toolkit/timer.h"

// Runs the GUI thread's event loop for that long, asleep while no event comes, as a program
// at rest runs it.
inline void sleep_in_event_loop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// How often the GUI thread woke while asleep in its event loop for that long. A short run of
// the loop first lets it take what already waits, and pages in the code it runs.
inline long wakeups_asleep_in_event_loop(int ms) {
  sleep_in_event_loop(20);
  const long before = own_voluntary_switches();
  sleep_in_event_loop(ms);
  return own_voluntary_switches() - before;
}

// Runs the event loop, asleep between events, until done() holds, for at most limit_ms;
// whether it held.
inline bool sleep_in_event_loop_until(const std::function<bool()>& done, int limit_ms = 3000) {
  QElapsedTimer clock;
  clock.start();
  QTimer limit;
  limit.setSingleShot(true);
  limit.start(limit_ms);
  while (!done() && clock.elapsed() < limit_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return done();
}

// Counts a timer's ticks, each passed on to the handler the timer had.
class TimerTicks {
 public:
  explicit TimerTicks(TTimer& timer) : handler_(timer.OnTimer) {
    timer.OnTimer = [this](TObject* sender) {
      ++count;
      if (handler_) handler_(sender);
    };
  }
  int count = 0;

 private:
  TNotifyEvent handler_;
};
