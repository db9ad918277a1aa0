#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/wait_clock.h"

class QSocketNotifier;
class QTimer;

// The window programs' wait: inside the toolkit's event loop, so that the window is served
// while a loop waits. A window event, a descriptor turning readable or writable, or the time
// limit ends a Wait; WaitUntil and Sleep handle window events until their time. One object
// serves every wait of its user (a bridge run, a port's timed reads): a descriptor's notifier
// is made at its first wait and switched on only for the waits that name it. GUI thread only.
class EventLoopWait final : public WaitClock {
 public:
  EventLoopWait();
  ~EventLoopWait() override;
  EventLoopWait(const EventLoopWait&) = delete;
  EventLoopWait& operator=(const EventLoopWait&) = delete;

  std::int64_t WallMs() override;
  std::uint32_t TickMs() override;
  std::int64_t MonotonicMs() override;
  // Handles the window events that wait; with none, waits until one comes, a descriptor of
  // `readable` is readable, one of `writable` writable, or timeout_ms passes (-1: no limit),
  // and handles it. Negative descriptors are left out. Gives the number of descriptors that
  // turned ready. Without a window system it is the system's wait.
  int Wait(std::span<const int> readable, std::span<const int> writable, int timeout_ms) override;

 private:
  struct Watch;
  Watch& WatchFor(int fd, bool for_writing);

  std::vector<std::unique_ptr<Watch>> watches_;
  std::unique_ptr<QTimer> time_limit_;
};
