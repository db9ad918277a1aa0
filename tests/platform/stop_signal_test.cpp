// The stop request: a signal or the program's own note sets it, and its descriptor turns
// readable and stays so. How a stop ends the waits is tested with the wait clock.
#include "platform/stop_signal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "platform/wait_clock.h"
#include "tests/support/stop_test_process.h"

namespace {

TEST(StopSignal, StopDescriptorTurnsReadableOnTheSignalAndStaysSo) {
  expect_stop_test_passes([] {
    install_stop_signals();
    const int fd = stop_signal_fd();
    WaitClock& clock = system_wait_clock();
    if (fd < 0 || clock.Readable(fd)) {
      std::fprintf(stderr, "descriptor %d, readable before the signal\n", fd);
      return StopTestResult::failed;
    }
    raise(SIGTERM);
    return passed_if(stop_signal_received() && clock.Readable(fd) && clock.Readable(fd));
  });
}

TEST(StopSignal, NotedStopBeforeTheFirstAskIsReadableToo) {
  expect_stop_test_passes([] {
    note_stop_signal();
    return passed_if(system_wait_clock().Readable(stop_signal_fd()));
  });
}

}  // namespace
