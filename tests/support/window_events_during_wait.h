#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <cstdint>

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
