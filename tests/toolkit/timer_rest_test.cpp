// A timer at rest: it keeps what users set and read, does not tick, and wakes from any thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <thread>

#include "tests/support/timer_ticks.h"
#include "toolkit/timer.h"

namespace {

TEST(TimerRest, KeepsEnabledAndIntervalButHoldsTheTicksBackUntilWoken) {
  TTimer timer(nullptr);
  TimerTicks ticks(timer);
  timer.SetInterval(5);
  timer.Rest();
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 5);
  EXPECT_FALSE(timer.Active());
  timer.SetInterval(10);  // a new interval does not wake it
  EXPECT_FALSE(timer.Active());
  sleep_in_event_loop(50);
  EXPECT_EQ(ticks.count, 0);

  timer.Wake();
  EXPECT_TRUE(timer.Active());
  EXPECT_TRUE(sleep_in_event_loop_until([&] { return ticks.count >= 2; }));
}

TEST(TimerRest, WakingADisabledTimerLeavesItStill) {
  TTimer timer(nullptr);
  TimerTicks ticks(timer);
  timer.SetInterval(5);
  timer.Rest();
  timer.SetEnabled(false);
  timer.Wake();
  EXPECT_FALSE(timer.Active());
  timer.SetEnabled(true);  // enabled again and awake: it ticks
  EXPECT_TRUE(timer.Active());
}

// From another thread the wake goes to the GUI thread and takes effect there.
TEST(TimerRest, AWakeFromAnotherThreadStartsTheTimerOnTheGuiThread) {
  QPointer<TTimer> timer = new TTimer(nullptr);
  TimerWake wake(timer);
  TimerTicks ticks(*timer);
  timer->SetInterval(5);
  timer->Rest();
  std::thread other([&wake] { wake.Wake(); });
  other.join();
  EXPECT_FALSE(timer->Active()) << "not before the GUI thread takes the wake";
  EXPECT_TRUE(sleep_in_event_loop_until([&] { return ticks.count >= 1; }));
  delete timer.data();
}

// A wake that comes after the timer went (its owner window freed) does nothing.
TEST(TimerRest, AWakeAfterTheTimerWentDoesNothing) {
  QPointer<TTimer> timer = new TTimer(nullptr);
  TimerWake wake(timer);
  std::thread other([&wake] { wake.Wake(); });
  other.join();
  delete timer.data();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  wake.Wake();
  EXPECT_TRUE(timer.isNull());
}

}  // namespace
