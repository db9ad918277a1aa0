/*
 * Waits for descriptors or a time limit inside Qt's event loop; the clock readings come from the
 * system clock. Wait switches on the notifiers of the named descriptors, lets Qt handle events,
 * switches them off again and counts what is ready. Notifiers and the timer are made on first use
 * and kept for later waits.
 */
#include "toolkit/event_loop_wait.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

struct EventLoopWait::Watch {
  Watch(int watched_fd, bool writing)
      : fd(watched_fd),
        for_writing(writing),
        notifier(static_cast<qintptr>(watched_fd),
                 writing ? QSocketNotifier::Write : QSocketNotifier::Read) {
    // Qt creates a notifier enabled; it has to stay quiet until a Wait names it.
    notifier.setEnabled(false);
  }
  const int fd;
  const bool for_writing;
  QSocketNotifier notifier;
};

EventLoopWait::EventLoopWait() = default;

// Defined here because unique_ptr needs the complete Watch and QTimer to delete them.
EventLoopWait::~EventLoopWait() = default;

std::int64_t EventLoopWait::WallMs() { return system_wait_clock().WallMs(); }

std::uint32_t EventLoopWait::TickMs() { return system_wait_clock().TickMs(); }

std::int64_t EventLoopWait::MonotonicMs() { return system_wait_clock().MonotonicMs(); }

EventLoopWait::Watch& EventLoopWait::WatchFor(int fd, bool for_writing) {
  const auto known = std::find_if(watches_.begin(), watches_.end(), [&](const auto& watch) {
    return watch->fd == fd && watch->for_writing == for_writing;
  });
  if (known != watches_.end()) return **known;
  auto watch = std::make_unique<Watch>(fd, for_writing);
  watches_.push_back(std::move(watch));
  return *watches_.back();
}

int EventLoopWait::Wait(std::span<const int> readable, std::span<const int> writable,
                        int timeout_ms) {
  if (QCoreApplication::instance() == nullptr) {
    return system_wait_clock().Wait(readable, writable, timeout_ms);
  }
  // These pointers stay good while watches_ grows, since each Watch is its own heap object.
  std::vector<Watch*> waiting;
  const auto watch = [&](std::span<const int> fds, bool for_writing) {
    for (const int fd : fds) {
      if (fd < 0) continue;
      Watch& descriptor = WatchFor(fd, for_writing);
      descriptor.notifier.setEnabled(true);
      waiting.push_back(&descriptor);
    }
  };
  watch(readable, false);
  watch(writable, true);
  if (!time_limit_) {
    time_limit_ = std::make_unique<QTimer>();
    time_limit_->setSingleShot(true);
    // A look at CTS a millisecond from now, or a block dropped at its moment.
    time_limit_->setTimerType(Qt::PreciseTimer);
  }
  // With 0 the timer is due at once, so the call below soon returns; a negative limit leaves it
  // off.
  if (timeout_ms >= 0) time_limit_->start(timeout_ms);
  // Each source arrives as an event, which ends the wait like any window event.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  time_limit_->stop();
  int ready = 0;
  for (Watch* descriptor : waiting) {
    // Left on, a ready descriptor would keep raising events outside the wait. The count asks about
    // the descriptor itself, so a wait ended by a window event can give 0.
    descriptor->notifier.setEnabled(false);
    if (descriptor->for_writing ? Writable(descriptor->fd) : Readable(descriptor->fd)) ++ready;
  }
  return ready;
}
