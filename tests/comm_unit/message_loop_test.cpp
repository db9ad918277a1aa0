// The serial port unit's message loops: what waits for the GUI thread processed, and its
// pauses with window events running inside.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>

#include "platform/wait_clock.h"
#include "tests/support/window_events_during_wait.h"
#include "toolkit/application.h"
#include "units/comm_procs.h"

namespace {

TEST(CommDelayMs, ZeroOrLessReturnsAtOnceWithoutProcessingMessages) {
  bool ran = false;
  QTimer::singleShot(0, [&ran] { ran = true; });
  DelayMs(0);
  DelayMs(-5);
  EXPECT_FALSE(ran);
  // A delay processes messages while it lasts; on a busy machine one call can lose its
  // whole time to the scheduler before it looks, so a few calls are allowed.
  for (int call = 0; call < 50 && !ran; ++call) DelayMs(15);
  EXPECT_TRUE(ran);
}

// The processor time the calling thread used so far.
std::chrono::microseconds own_processor_time() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// A delay sleeps in the window's event loop: a loop that looked again and again would use
// the processor for about the whole delay.
TEST(CommDelayMs, SleepsInsteadOfLookingAgainAndAgain) {
  const auto used_before = own_processor_time();
  const auto start = std::chrono::steady_clock::now();
  DelayMs(300);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(299));
  EXPECT_LT(own_processor_time() - used_before, std::chrono::milliseconds(100));
}

// The window's events run inside a delay, which still lasts its time: the first one does not
// end it, nor does each one begin it again.
TEST(CommDelayMs, WindowEventsRunInsideWithoutEndingOrStretchingIt) {
  EXPECT_TRUE(window_events_run_inside(150, [] { DelayMs(150); }));
}

TEST(CommMessageLoop, ProcessesWhatWaitsInEitherMode) {
  int runs = 0;
  QTimer::singleShot(0, [&runs] { ++runs; });
  EXPECT_EQ(MessageLoop(0), word_true);
  EXPECT_EQ(runs, 1);
  QTimer::singleShot(0, [&runs] { ++runs; });
  EXPECT_EQ(MessageLoop(1), word_true);
  EXPECT_EQ(runs, 2);
}

TEST(CommMessageLoopDeathTest, QuitRequestInTheQueueEndsTheProgramWith255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        MessageLoop(1);
      },
      testing::ExitedWithCode(255), "");
  EXPECT_EXIT(
      {
        Application->Terminate();
        MessageLoop(1);
      },
      testing::ExitedWithCode(255), "");
}

}  // namespace
