// TComm's monitor: the renderer pass in the window, time stamps, the tray icon and its tip,
// the timer and the window's way in.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/screen_lines.h"
#include "tests/support/timer_ticks.h"
#include "toolkit/date_time.h"
#include "toolkit/messages.h"
#include "toolkit/timer.h"
#include "toolkit/tray_icon.h"
#include "units/console_wnd.h"
#include "units/tcomm.h"

namespace {

using Lines = std::vector<std::string>;

TDateTime test_now = 0;
TDateTime test_clock() { return test_now; }

// 14:37:05.120 plus some milliseconds.
TDateTime at_ms(int ms) {
  return EncodeDate(2024, 6, 15) + EncodeTime(14, 37, 5, 0) + (120 + ms) / 86400000.0;
}

void run_events_for(int ms) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class TCommMonitorTest : public testing::Test {
 protected:
  void render(std::initializer_list<std::uint32_t> codes) {
    for (std::uint32_t code : codes) comm.PutMonitorBuffer(code);
    comm.CommMonitor();
  }
  Lines lines() { return screen_lines(*comm.Monitor.Window()); }

  TComm comm{nullptr};
};

TEST_F(TCommMonitorTest, IsBuiltHiddenWithItsWindowAndCallbacks) {
  ASSERT_TRUE(comm.Monitor.Window());
  EXPECT_FALSE(comm.Monitor.Window()->Visible());
  EXPECT_EQ(comm.Monitor.Window()->Caption(), "RS232 Monitor");
  EXPECT_EQ(comm.Monitor.Window()->GetScreenSizeX(), 88);
  EXPECT_EQ(comm.Monitor.Window()->GetScreenSizeY(), 40);
  EXPECT_FALSE(comm.Monitor.Window()->UseHalt);
  EXPECT_EQ(comm.Monitor.Window()->CallBackComm, &comm);
  EXPECT_NE(CommCallBack, nullptr);
  EXPECT_EQ(comm.Monitor.MonitorLock, 1);
  EXPECT_EQ(comm.Monitor.TrayIcon().uCallbackMessage, 0x8064u);
  EXPECT_EQ(comm.Monitor.TrayIcon().uFlags, 7u);
  EXPECT_STREQ(comm.Monitor.TrayIcon().szTip, "RS232 Monitor");
}

TEST_F(TCommMonitorTest, RendersAPortSessionIntoTheWindow) {
  comm.ComPortNr = 3;
  render({0xC0000960, 0xA0000001, 0x4800000D, 0x20000055, 0xD0000960});
  EXPECT_EQ(lines(), (Lines{" <open 2400 / COM3>", " <rts true> 0D.55 <close 2400>"}));
  EXPECT_EQ(comm.Monitor.Window()->CursorPos.Y, 2);
  EXPECT_EQ(comm.Monitor.Window()->CursorPos.X, 0);
}

TEST_F(TCommMonitorTest, TheWindowWrapsLongTransfersAtItsWidth) {
  for (int i = 0; i < 30; ++i) comm.PutMonitorBuffer(0x20000041);
  comm.CommMonitor();
  std::string row;
  for (int i = 0; i < 29; ++i) row += ".41";
  EXPECT_EQ(lines(), (Lines{row + ".", "41"}));
}

TEST_F(TCommMonitorTest, EmptyPassWritesNothingAndNestedPassReturnsAtOnce) {
  comm.TimeStampEvents = true;
  comm.CommMonitor();
  EXPECT_EQ(comm.Monitor.Window()->ClipboardText(), "");
  EXPECT_EQ(comm.LastTimeStamp, 0.0);

  // A pass in progress holds the guard: one started inside it leaves the codes waiting.
  comm.TimeStampEvents = false;
  comm.PutMonitorBuffer(0xA0000040);
  --comm.Monitor.MonitorLock;
  comm.CommMonitor();
  EXPECT_EQ(comm.Monitor.MonitorLock, 0);
  EXPECT_EQ(comm.Monitor.Window()->ClipboardText(), "");
  ++comm.Monitor.MonitorLock;
  comm.CommMonitor();
  EXPECT_EQ(lines(), Lines{" <Break>"});
}

TEST_F(TCommMonitorTest, FullRingShowsTheNewest1023Codes) {
  comm.Monitor.Window()->NewScreenSize(88, 1100);
  for (std::uint32_t rate = 1; rate <= 1025; ++rate) comm.PutMonitorBuffer(0xD0000000 | rate);
  comm.CommMonitor();
  Lines shown = lines();
  ASSERT_EQ(shown.size(), 1023u);  // a line each
  EXPECT_EQ(shown.front(), " <close 3>");
  EXPECT_EQ(shown.back(), " <close 1025>");
  EXPECT_EQ(comm.GetMonitorChar(), 0u);
}

TEST_F(TCommMonitorTest, EventsWithin20MsShareOneStampInMagenta) {
  comm.Clock = test_clock;
  comm.TimeStampEvents = true;
  test_now = at_ms(0);
  render({0xA0000001, 0x48000041});
  test_now = at_ms(20);
  render({0xA0000003});
  EXPECT_EQ(lines(), Lines{" 37:05.120 <rts true> 41 <dtr true>"});
  ConsoleScreen& screen = *comm.Monitor.Window();
  EXPECT_EQ(screen.ScreenFore[screen.ScreenIndex(1, 0)], 0xFF00FFu);
  EXPECT_EQ(screen.ScreenFore[screen.ScreenIndex(9, 0)], 0xFF00FFu);
  EXPECT_EQ(screen.ScreenFore[screen.ScreenIndex(10, 0)], 0xFFFFFFu);
  EXPECT_EQ(screen.Foreground, 0xFFFFFFu);
}

TEST_F(TCommMonitorTest, PassesThirtyMsApartGetAStampEachOnItsOwnLine) {
  comm.Clock = test_clock;
  comm.TimeStampEvents = true;
  test_now = at_ms(0);
  render({0xA0000001});
  test_now = at_ms(30);
  render({0xA0000003, 0xD0000960});
  test_now = at_ms(60);
  render({0xC0000960});  // the cursor stands in column 0: no empty line before the stamp
  EXPECT_EQ(lines(), (Lines{" 37:05.120 <rts true>", " 37:05.150 <dtr true> <close 2400>",
                            " 37:05.180 <open 2400 / COM0>"}));
}

TEST_F(TCommMonitorTest, TimeStampRendersWhatWaitsThenTheWindowsStamp) {
  render({});
  comm.PutMonitorBuffer(0x48000042);
  comm.TimeStamp();
  Lines shown = lines();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(" 42<Time: ", 0), 0u) << shown[0];
  EXPECT_EQ(comm.Monitor.MonitorLock, 1);
}

TEST_F(TCommMonitorTest, TimerIntervalRules) {
  EXPECT_EQ(comm.GetTimerInterval(), 200);
  comm.SetTimerInterval(10);
  EXPECT_EQ(comm.GetTimerInterval(), 10);
  comm.SetTimerInterval(0);
  EXPECT_EQ(comm.GetTimerInterval(), 0);
  comm.SetTimerInterval(10);  // a stopped timer stays stopped
  EXPECT_EQ(comm.GetTimerInterval(), 0);
  comm.PutMonitorBuffer(0xA0000040);
  run_events_for(60);
  EXPECT_EQ(comm.Monitor.Window()->ClipboardText(), "");
}

TEST_F(TCommMonitorTest, TheTimerRendersWhatWaits) {
  comm.SetTimerInterval(10);
  comm.PutMonitorBuffer(0xA0000040);
  run_events_for(100);
  EXPECT_EQ(lines(), Lines{" <Break>"});
}

TEST_F(TCommMonitorTest, TrayClickShowsTheMonitorMaximised) {
  SendMessage(comm.Monitor.Window(), 0x8064, 0, WM_LBUTTONDOWN);
  EXPECT_FALSE(comm.Monitor.Window()->Visible());
  SendMessage(comm.Monitor.Window(), 0x8064, 0, WM_LBUTTONUP);
  EXPECT_TRUE(comm.Monitor.Window()->Visible());
  EXPECT_EQ(comm.Monitor.Window()->WindowState(), wsMaximized);
  comm.Monitor.Window()->Hide();
  comm.Show();  // shown as it is
  EXPECT_TRUE(comm.Monitor.Window()->Visible());
}

// The monitor shown by the tray click has the keyboard: Ctrl+C pressed there copies its text.
TEST_F(TCommMonitorTest, TrayClickGivesTheMonitorTheKeyboard) {
  render({0xC0000000 | 2400});
  QGuiApplication::clipboard()->clear();
  SendMessage(comm.Monitor.Window(), 0x8064, 0, WM_LBUTTONUP);
  QWidget* keyboard = comm.Monitor.Window()->focusWidget();
  ASSERT_NE(keyboard, nullptr);
  QKeyEvent ctrl_c(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "\x03");
  QCoreApplication::sendEvent(keyboard, &ctrl_c);
  EXPECT_NE(QGuiApplication::clipboard()->text().toStdString().find(" <open 2400 / COM0>"),
            std::string::npos);
}

TEST_F(TCommMonitorTest, UsersWriteTheirOwnLines) {
  comm.write("' ': sent hex. byte");
  comm.writeln();
  comm.writeln("second");
  comm.write(static_cast<const char*>(nullptr));
  comm.WriteChar('x');
  EXPECT_EQ(lines(), (Lines{"' ': sent hex. byte", "second", "x"}));
}

// The refresh timer ticks only while the ring holds codes: the code that makes the ring
// non-empty starts it, the pass that empties the ring lets it rest.
class TCommMonitorRest : public TCommMonitorTest {
 protected:
  void SetUp() override { comm.SetTimerInterval(10); }
  bool shown(const std::string& text) {
    return comm.Monitor.Window()->ClipboardText().find(text) != std::string::npos;
  }
};

TEST_F(TCommMonitorRest, AnEmptyRingKeepsTheTimerAtRestAndTheThreadAsleep) {
  EXPECT_EQ(comm.GetTimerInterval(), 10);
  EXPECT_TRUE(comm.Monitor.Timer()->Enabled());
  EXPECT_FALSE(comm.Monitor.Timer()->Active());
  TimerTicks ticks(*comm.Monitor.Timer());
  // A 10 ms tick would wake the thread some 20 times.
  EXPECT_LT(wakeups_asleep_in_event_loop(200), 10);
  EXPECT_EQ(ticks.count, 0);
}

TEST_F(TCommMonitorRest, OneCodeIsShownByTheNextTickAndTheTimerRestsAgain) {
  TimerTicks ticks(*comm.Monitor.Timer());
  comm.PutMonitorBuffer(0xA0000040);
  EXPECT_TRUE(comm.Monitor.Timer()->Active());
  ASSERT_TRUE(sleep_in_event_loop_until([&] { return shown(" <Break>"); }));
  EXPECT_EQ(ticks.count, 1);
  EXPECT_FALSE(comm.Monitor.Timer()->Active());
  sleep_in_event_loop(50);
  EXPECT_EQ(ticks.count, 1);

  // The next code wakes it again.
  comm.PutMonitorBuffer(0xA0000003);
  ASSERT_TRUE(sleep_in_event_loop_until([&] { return shown(" <dtr true>"); }));
  EXPECT_EQ(ticks.count, 2);
  EXPECT_FALSE(comm.Monitor.Timer()->Active());
}

// Everything stored between two ticks is shown by one pass, the newest 1023 of a burst that
// overfills the ring.
TEST_F(TCommMonitorRest, ABurstIsShownByOneTickWithinTheRingsLimit) {
  comm.Monitor.Window()->NewScreenSize(88, 1100);
  TimerTicks ticks(*comm.Monitor.Timer());
  for (std::uint32_t rate = 1; rate <= 1500; ++rate) comm.PutMonitorBuffer(0xD0000000 | rate);
  ASSERT_TRUE(sleep_in_event_loop_until([&] { return shown(" <close 1500>"); }));
  EXPECT_EQ(ticks.count, 1);
  Lines shown_lines = lines();
  ASSERT_EQ(shown_lines.size(), 1023u);
  EXPECT_EQ(shown_lines.front(), " <close 478>");
  EXPECT_FALSE(comm.Monitor.Timer()->Active());
}

// A pass that finds the guard taken leaves the codes waiting, so the timer stays awake for
// them; a direct pass that empties the ring lets it rest as a tick would.
TEST_F(TCommMonitorRest, OnlyAPassThatEmptiesTheRingLetsTheTimerRest) {
  comm.PutMonitorBuffer(0xA0000001);
  --comm.Monitor.MonitorLock;
  comm.CommMonitor();
  ++comm.Monitor.MonitorLock;
  EXPECT_TRUE(comm.Monitor.Timer()->Active());
  ASSERT_TRUE(sleep_in_event_loop_until([&] { return shown(" <rts true>"); }));

  comm.PutMonitorBuffer(0xA0000000);
  comm.CommMonitor();
  EXPECT_EQ(lines(), Lines{" <rts true> <rts false>"});
  EXPECT_FALSE(comm.Monitor.Timer()->Active());
}

// A timer the program switched off stays off: codes wait in the ring, shown by a direct pass.
TEST_F(TCommMonitorRest, ADisabledTimerIsNotWokenByACode) {
  comm.SetTimerInterval(0);
  comm.PutMonitorBuffer(0xA0000040);
  EXPECT_FALSE(comm.Monitor.Timer()->Active());
  EXPECT_EQ(comm.GetTimerInterval(), 0);
  comm.SetTimerInterval(10);
  EXPECT_FALSE(comm.Monitor.Timer()->Active());
  comm.CommMonitor();
  EXPECT_EQ(lines(), Lines{" <Break>"});
}

TEST(TCommTip, OwnerFormCaptionAfterTheMonitorsNameCutAt63) {
  TForm owner;
  owner.SetCaption(std::string(60, 'c'));
  TComm comm(&owner);
  EXPECT_EQ(std::strlen(comm.Monitor.TrayIcon().szTip), 63u);
  EXPECT_EQ(std::string(comm.Monitor.TrayIcon().szTip), "RS232-Monitor - " + std::string(47, 'c'));

  comm.ChangeCaption("Port COM2");
  EXPECT_EQ(comm.Monitor.Window()->Caption(), "Port COM2");
  EXPECT_STREQ(comm.Monitor.TrayIcon().szTip, "Port COM2");
  EXPECT_EQ(comm.Monitor.TrayIcon().szTip[20], 'c');  // the old tip stays behind the NUL
}

TEST(TCommLife, OutlivesAnOwnerThatFreedTheWindow) {
  auto* owner = new TForm;
  TComm comm(owner);
  comm.PutMonitorBuffer(0xA0000001);
  delete owner;  // frees the monitor window with it
  EXPECT_FALSE(comm.Monitor.Window());
  comm.CommMonitor();
  comm.writeln("gone");
  EXPECT_EQ(comm.GetTimerInterval(), 0);
}

}  // namespace
