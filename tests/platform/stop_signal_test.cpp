// The stop request: a signal or the program's own note sets it, and its descriptor turns
// readable and stays so. How a stop ends the waits is tested with the wait clock.
#include "platform/stop_signal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/wait_clock.h"
#include "tests/support/stop_test_process.h"

namespace {

// What a wait on a readable descriptor may take at the most before it counts as not ended
// by it: a poll of a descriptor that is ready returns at once, so this only bounds a failure.
constexpr int ready_wait_limit_ms = 2000;

// Whether the stop descriptor `fd` is readable, after a stop came, through every kind of
// look a program's loops take at it, several times over: a wait on it that returned, a wait
// on nothing (the system clock's waits watch the stop themselves), time passing, a poll
// that reads nothing, and the descriptor asked for again. Names the first look that did not
// see the stop.
bool stays_readable(int fd) {
  WaitClock& clock = system_wait_clock();
  const auto fails = [](int round, const char* look) {
    std::fprintf(stderr, "round %d: the stop is not readable %s\n", round, look);
    return false;
  };
  for (int round = 1; round <= 3; ++round) {
    if (!stop_signal_received()) return fails(round, "(no stop received)");
    if (!clock.Readable(fd)) return fails(round, "at the first look");
    if (clock.Wait({&fd, 1}, {}, ready_wait_limit_ms) <= 0) return fails(round, "to a wait on it");
    if (!clock.Readable(fd)) return fails(round, "after a wait on it returned");
    if (clock.Wait({}, {}, ready_wait_limit_ms) <= 0) return fails(round, "to a wait on nothing");
    if (!clock.Readable(fd)) return fails(round, "after a wait on nothing returned");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!clock.Readable(fd)) return fails(round, "after 20 ms");
    pollfd look{fd, POLLIN, 0};
    if (::poll(&look, 1, 0) != 1 || (look.revents & POLLIN) == 0)
      return fails(round, "to a poll of its own");
    if (stop_signal_fd() != fd) return fails(round, "(another descriptor when asked again)");
    if (!clock.Readable(fd)) return fails(round, "after it was asked for again");
  }
  return true;
}

// Sends `signal_number` to this process from a child of its own, as a user's kill or a
// service manager does; false when the child could not be started or failed.
bool signal_from_another_process(int signal_number) {
  const pid_t target = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(::kill(target, signal_number) == 0 ? 0 : 1);
  if (child < 0) return false;
  int status = 0;
  pid_t reaped = -1;
  // The signal's handler cuts the wait short (its stop handlers do not restart calls).
  do {
    reaped = ::waitpid(child, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  return reaped == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct StopCase {
  const char* name;
  // Whether the stop handlers and the descriptor are made before the stop comes.
  bool prepared_first;
  std::function<bool()> stop;
};

TEST(StopSignal, StopDescriptorTurnsReadableAndStaysReadableThroughEveryLook) {
  const StopCase cases[] = {
      {"SIGTERM from another process", true, [] { return signal_from_another_process(SIGTERM); }},
      {"SIGINT raised by the program", true, [] { return ::raise(SIGINT) == 0; }},
      {"stop noted after the descriptor was made", true,
       [] {
         note_stop_signal();
         return true;
       }},
      {"stop noted before the descriptor was first asked for", false,
       [] {
         note_stop_signal();
         return true;
       }},
  };
  for (const StopCase& stop_case : cases) {
    SCOPED_TRACE(stop_case.name);
    expect_stop_test_passes([&stop_case] {
      int fd = -1;
      if (stop_case.prepared_first) {
        install_stop_signals();
        fd = stop_signal_fd();
        if (fd < 0 || system_wait_clock().Readable(fd)) {
          std::fprintf(stderr, "descriptor %d, readable before the stop\n", fd);
          return StopTestResult::failed;
        }
      }
      if (!stop_case.stop()) return StopTestResult::set_up_failed;
      // A signal from elsewhere comes in its own time: the system clock's wait ends at it
      // (the alarm ends a wait it never ends).
      if (system_wait_clock().Wait({}, {}, -1) <= 0) return StopTestResult::failed;
      if (fd < 0) fd = stop_signal_fd();
      return passed_if(fd >= 0 && stays_readable(fd));
    });
  }
}

}  // namespace
