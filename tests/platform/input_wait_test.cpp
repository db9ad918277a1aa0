// Waiting for input on descriptors, the wake event and the stop request's descriptor.
#include "platform/input_wait.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/stop_signal.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A pipe whose ends close with the test.
struct Pipe {
  // If pipe() fails, both ends stay -1 and the destructor's close() calls only fail with EBADF.
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(ends), 0); }
  ~Pipe() {
    for (int end : ends) close(end);
  }
  int read_end() const { return ends[0]; }
  void put(char byte) const { EXPECT_EQ(write(ends[1], &byte, 1), 1); }
};

// The cast cuts to whole milliseconds: 39.9 ms counts as 39, so a check for at least 40 passes
// only once the full time is over.
long elapsed_ms(steady_clock::time_point since) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - since).count();
}

TEST(WaitForInput, TellsWhichCountOfDescriptorsIsReady) {
  Pipe quiet, talking, also_talking;
  talking.put('a');
  also_talking.put('b');
  // Two of the four have a byte waiting, so the wait returns 2, the number of ready descriptors
  // and not a position in the array.
  const int fds[] = {quiet.read_end(), -1, talking.read_end(), also_talking.read_end()};
  EXPECT_EQ(wait_for_input(fds, 4, 1000), 2) << "the negative descriptor is skipped";
  EXPECT_TRUE(input_ready(talking.read_end()));
  EXPECT_FALSE(input_ready(quiet.read_end()));
  EXPECT_FALSE(input_ready(-1));
}

TEST(WaitForInput, RunsOutAfterItsTimeWhenNothingComes) {
  Pipe quiet;
  const int fd = quiet.read_end();
  const auto start = steady_clock::now();
  EXPECT_EQ(wait_for_input(&fd, 1, 40), 0);
  EXPECT_GE(elapsed_ms(start), 40);
  EXPECT_EQ(wait_for_input(&fd, 1, 0), 0) << "a zero time only looks";
}

// Does nothing, but has to be installed: the default action of SIGUSR1 would end the test process.
void on_wake_signal(int) {}

TEST(WaitForInput, AnInterruptedWaitGoesOnForTheTimeLeft) {
  struct sigaction action {};
  action.sa_handler = on_wake_signal;
  sigemptyset(&action.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
  Pipe quiet;
  const int fd = quiet.read_end();
  // Hands over the waiter's thread id, so that the signals go to that thread and not to whichever
  // one the system picks.
  std::promise<pthread_t> waiter_id;
  auto waiter = std::async(std::launch::async, [&] {
    waiter_id.set_value(pthread_self());
    const auto start = steady_clock::now();
    const int ready = wait_for_input(&fd, 1, 150);
    return std::make_pair(ready, elapsed_ms(start));
  });
  const pthread_t id = waiter_id.get_future().get();
  // The five signals are about 10 ms apart and normally all fall within the 150 ms wait. A wait
  // that gave up at the first one would come back far too early and fail the check on the elapsed
  // time.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
    pthread_kill(id, SIGUSR1);
  }
  const auto [ready, waited_ms] = waiter.get();
  // The old action comes back only after the waiter has given its result, so no signal meant for
  // it meets the default action.
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(ready, 0);
  EXPECT_GE(waited_ms, 150);
}

TEST(WakeEvent, SignalFromAnotherThreadEndsAWaitWithoutLimit) {
  WakeEvent event;
  ASSERT_GE(event.fd(), 0);
  EXPECT_FALSE(input_ready(event.fd()));
  // The pause normally lets the main thread block first. A signal that came sooner would leave the
  // event readable and end the wait just the same.
  std::thread signaller([&] {
    std::this_thread::sleep_for(milliseconds(20));
    event.Signal();
  });
  const int fd = event.fd();
  EXPECT_EQ(wait_for_input(&fd, 1, -1), 1);
  signaller.join();
}

TEST(WakeEvent, ClearDrainsEverySignalSoFar) {
  WakeEvent event;
  event.Signal();
  event.Signal();
  EXPECT_TRUE(input_ready(event.fd()));
  EXPECT_TRUE(input_ready(event.fd())) << "looking does not drain";
  event.Clear();
  EXPECT_FALSE(input_ready(event.fd()));
  event.Clear();  // an empty event stays empty
  event.Signal();
  EXPECT_TRUE(input_ready(event.fd()));
}

// In a child process: the stop flag is the process's own and stays set.
TEST(StopSignalFd, TurnsReadableOnTheSignalAndStaysSo) {
  // The exit code tells the stage that failed: 1 before the signal, 2 after it. The handlers must
  // be in place before raise(), or SIGTERM would kill the child and it would have no exit code.
  // The second look shows that looking does not use up the stop.
  EXPECT_EXIT(
      {
        install_stop_signals();
        const int fd = stop_signal_fd();
        if (fd < 0 || input_ready(fd)) std::_Exit(1);
        raise(SIGTERM);
        if (!stop_signal_received() || !input_ready(fd) || !input_ready(fd)) std::_Exit(2);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(StopSignalFd, NotedStopBeforeTheFirstAskIsReadableToo) {
  // No handler is installed and no signal raised here: the noted stop alone must make a descriptor
  // readable that is asked for only afterwards.
  EXPECT_EXIT(
      {
        note_stop_signal();
        std::_Exit(input_ready(stop_signal_fd()) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
