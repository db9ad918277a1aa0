#pragma once

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <sstream>

#include "platform/wait_clock.h"

// Window events for the GUI thread's next wait: a call queued already, and a timer that ticks
// every few milliseconds for ticking_ms. Each is counted as the GUI thread handles it. A wait
// that ended at each event and began its whole time again would last until the ticks stop.
class WindowEventsDuringWait {
 public:
  static constexpr int ticking_ms = 5000;

  WindowEventsDuringWait() : start_ms_(system_wait_clock().MonotonicMs()) {
    QMetaObject::invokeMethod(
        &receiver_, [this] { posted_handled_ = true; }, Qt::QueuedConnection);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      ++ticks_;
      if (system_wait_clock().MonotonicMs() - start_ms_ >= ticking_ms) ticker_.stop();
    });
    ticker_.start(5);
  }

  int ticks() const { return ticks_; }
  bool posted_handled() const { return posted_handled_; }

 private:
  const std::int64_t start_ms_;
  QObject receiver_;
  QTimer ticker_;
  int ticks_ = 0;
  bool posted_handled_ = false;
};

// Runs `wait`, which lasts `wait_ms`, on the GUI thread while window events come: they run
// inside it, and it lasts its time all the same, neither ended by the first event nor begun
// again at each.
inline testing::AssertionResult window_events_run_inside(int wait_ms,
                                                         const std::function<void()>& wait) {
  WindowEventsDuringWait events;
  WaitClock& clock = system_wait_clock();
  const std::int64_t start = clock.MonotonicMs();
  wait();
  const std::int64_t waited = clock.MonotonicMs() - start;
  std::ostringstream faults;
  if (waited < wait_ms) faults << "; a window event ended it early";
  if (waited >= WindowEventsDuringWait::ticking_ms) faults << "; each window event began it again";
  if (!events.posted_handled()) faults << "; the queued call did not run inside it";
  if (events.ticks() == 0) faults << "; no timer tick ran inside it";
  if (faults.str().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "the wait of " << wait_ms << " ms lasted " << waited << " ms" << faults.str();
}
