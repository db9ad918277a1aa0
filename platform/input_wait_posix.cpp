/*
 * Waits on descriptors with poll and lets a WakeEvent's eventfd counter end such a wait. Signal
 * makes the counter nonzero, so its descriptor stays readable until Clear reads it back to zero;
 * several signals merge into one. Waits interrupted by a signal are resumed.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/input_wait.h"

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

int wait_for_input(const int* fds, int count, int timeout_ms) {
  std::vector<pollfd> polled;
  polled.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    // poll itself skips a negative descriptor; keeping it in the list keeps the code short.
    polled.push_back(pollfd{fds[i], POLLIN, 0});
  }
  using clock = std::chrono::steady_clock;
  const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
  int left_ms = timeout_ms;
  for (;;) {
    const int ready = ::poll(polled.data(), polled.size(), left_ms);
    if (ready >= 0) return ready;
    if (errno != EINTR) return -1;
    // A negative timeout waits without limit, so the deadline computed from it must not be used.
    if (timeout_ms < 0) continue;
    // Rounded up, so that 0.4 ms left polls for 1 ms instead of returning early with 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    left_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }
}

bool input_ready(int fd) { return fd >= 0 && wait_for_input(&fd, 1, 0) > 0; }

bool output_ready(int fd) {
  // Unlike input_ready, a negative descriptor or a failed poll counts as ready here.
  if (fd < 0) return true;
  pollfd device{fd, POLLOUT, 0};
  for (;;) {
    const int ready = ::poll(&device, 1, 0);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return true;
  }
}
