/*
 * Alternates between testing the condition, running the optional callback and polling for input,
 * until the condition holds, time runs out or the descriptor ends. Text already in the caller's
 * string counts, since the condition is tested before any read.
 */
#include "tests/support/read_until_text.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool read_until_text(int fd, std::string& got,
                     const std::function<bool(const std::string& got)>& done,
                     std::chrono::milliseconds limit, const std::function<void()>& meanwhile,
                     std::chrono::milliseconds step) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  Clock::time_point next_step = Clock::now();
  char chunk[4096];
  for (;;) {
    if (done(got)) return true;
    Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    if (meanwhile && now >= next_step) {
      meanwhile();
      now = Clock::now();
      next_step = now + step;
    }
    const Clock::time_point until = meanwhile ? std::min(deadline, next_step) : deadline;
    // Rounded up, since rounding down would turn the last fraction of a millisecond into a busy
    // loop of zero timeouts.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    pollfd input{fd, POLLIN, 0};
    const int ready = ::poll(&input, 1, static_cast<int>(std::max<long long>(wait.count(), 0)));
    if (ready < 0 && errno != EINTR) return done(got);
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      got.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // Earlier reads may have been enough, so the condition has the last word.
      return done(got);
    }
  }
}
