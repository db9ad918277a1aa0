#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"

namespace {

// poll until one entry is ready or timeout_ms passes; a signal does not cut the time short.
int poll_for_time(std::vector<pollfd>& polled, int timeout_ms) {
  using clock = std::chrono::steady_clock;
  const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
  int left_ms = timeout_ms;
  for (;;) {
    const int ready = ::poll(polled.data(), polled.size(), left_ms);
    if (ready >= 0) return ready;
    if (errno != EINTR) return -1;
    if (timeout_ms < 0) continue;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    left_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }
}

// Whether poll finds fd ready now for the events asked (or hung up, in error, invalid); -1
// when the look itself failed.
int ready_now(int fd, short events) {
  pollfd device{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&device, 1, 0);
    if (ready >= 0) return ready;
    if (errno != EINTR) return -1;
  }
}

class SystemWaitClock final : public WaitClock {
 public:
  std::int64_t WallMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  std::uint32_t TickMs() override { return tick_count_ms(); }

  std::int64_t MonotonicMs() override { return monotonic_ms(); }

  int Wait(std::span<const int> readable, std::span<const int> writable, int timeout_ms) override {
    std::vector<pollfd> polled;
    polled.reserve(readable.size() + writable.size() + 1);
    for (const int fd : readable) {
      if (fd >= 0) polled.push_back(pollfd{fd, POLLIN, 0});
    }
    for (const int fd : writable) {
      if (fd >= 0) polled.push_back(pollfd{fd, POLLOUT, 0});
    }
    // Every wait ends at a stop request, so that no loop has to add it itself.
    const int stop_fd = stop_signal_fd();
    if (stop_fd >= 0) polled.push_back(pollfd{stop_fd, POLLIN, 0});
    return poll_for_time(polled, timeout_ms);
  }
};

}  // namespace

WaitClock& system_wait_clock() {
  static SystemWaitClock clock;
  return clock;
}

int WaitClock::WaitUntil(std::span<const int> readable, std::span<const int> writable,
                         std::int64_t deadline) {
  int left_ms = LeftMs(deadline);
  for (;;) {
    const int ready = Wait(readable, writable, left_ms);
    left_ms = LeftMs(deadline);
    if (ready != 0 || left_ms == 0) return ready;
  }
}

int WaitClock::LeftMs(std::int64_t deadline) {
  const std::int64_t left = deadline - MonotonicMs();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max()));
}

void WaitClock::Sleep(int ms) {
  if (ms <= 0) {
    Wait({}, {}, 0);
    std::this_thread::yield();
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  // With no descriptors only a stop (or a failing wait) ends it: the pause goes on on the
  // system's sleep, to the exact time, which whole milliseconds of the deadline may miss by one.
  if (WaitUntil({}, {}, MonotonicMs() + ms) != 0) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
  }
}

bool WaitClock::Readable(int fd) { return fd >= 0 && ready_now(fd, POLLIN) > 0; }

bool WaitClock::Writable(int fd) { return fd < 0 || ready_now(fd, POLLOUT) != 0; }

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeEvent::Signal() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter (EAGAIN) is readable already; write is async-signal-safe.
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void WakeEvent::Clear() {
  if (fd_ < 0) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(fd_, &count, sizeof count);
}
