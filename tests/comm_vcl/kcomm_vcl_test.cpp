// KCommVCL: the CAN drivers' monitor window, its ring pushed by two threads, the tray popup,
// and a serial CAN driver of the window build showing its traffic.
#include "comm/kcomm_vcl.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "comm/can_driver_port.h"
#include "comm/kcan232.h"
#include "comm/kcan_elster.h"
#include "tests/support/borrowed_serial_device.h"
#include "tests/support/pty_pair.h"
#include "tests/support/screen_lines.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/slcan_adapter_standin.h"
#include "tests/support/timer_ticks.h"
#include "toolkit/menus.h"
#include "toolkit/messages.h"
#include "toolkit/timer.h"
#include "toolkit/tray_icon.h"
#include "units/console_menus.h"
#include "units/console_wnd.h"

namespace {

using Lines = std::vector<std::string>;

void run_events_for(int ms) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A KCommVCL that also keeps what its renderer writes through its own hooks.
class RecordingKCommVCL : public KCommVCL {
 public:
  using KCommVCL::KCommVCL;
  void write(const char* text) override {
    written += text;
    KCommVCL::write(text);
  }
  std::string written;
};

TEST(KCommVCL, IsBuiltHiddenWithItsIconTimerAndCallback) {
  KCommVCL port;
  ASSERT_TRUE(port.Monitor.Window());
  EXPECT_FALSE(port.Monitor.Window()->Visible());
  EXPECT_EQ(port.Monitor.Window()->Caption(), "RS232 Monitor");
  EXPECT_EQ(port.Monitor.Window()->GetScreenSizeX(), 88);
  EXPECT_EQ(port.Monitor.Window()->GetScreenSizeY(), 40);
  EXPECT_EQ(port.Monitor.Window()->CallBackData, &port);
  EXPECT_EQ(ConsoleCallBack, &KCommVCL::ConsolePopup);
  EXPECT_EQ(port.Monitor.TrayIcon().uCallbackMessage, 0x806Eu);
  EXPECT_EQ(port.Monitor.TrayIcon().uFlags, NIF_MESSAGE | NIF_ICON);
  EXPECT_STREQ(port.Monitor.TrayIcon().szTip, "");
  EXPECT_EQ(port.Monitor.Timer()->Interval(), 200);
  EXPECT_TRUE(port.Monitor.Timer()->Enabled());
  EXPECT_FALSE(port.ByteForm.ShowCrLf || port.ByteForm.ShowHex || port.ByteForm.ShowDecimal);
}

TEST(KCommVCL, RendersItsCodesIntoTheWindowThroughItsOwnHooks) {
  RecordingKCommVCL port;
  port.ComPortNr = 3;
  for (std::uint32_t code : {0xC001C200u, 0x2000007Au, 0x2000000Du, 0x480000AAu, 0xA0000040u,
                             0x8000001Au, 0xA0000020u, 0xD001C200u}) {
    port.PutMonitorBuffer(code);
  }
  port.CommMonitor();
  EXPECT_EQ(
      screen_lines(*port.Monitor.Window()),
      (Lines{" <open 115200 / COM3>", ".z.<13> <170><err 0x1a:>", " <parity0> <close 115200>"}));
  EXPECT_NE(port.written.find(" <open 115200 / COM3>\r\n"), std::string::npos);
}

TEST(KCommVCL, KeepsItsTimerWhateverTheIntervalAsked) {
  KCommVCL port;
  port.SetTimerInterval(10);
  port.SetTimerInterval(0);
  EXPECT_EQ(port.Monitor.Timer()->Interval(), 200);
  EXPECT_TRUE(port.Monitor.Timer()->Enabled());
  port.PutMonitorBuffer(0xA0000003);
  run_events_for(50);
  EXPECT_EQ(port.Monitor.Window()->ClipboardText(), "");  // not yet: the tick is 200 ms
  run_events_for(250);
  EXPECT_EQ(screen_lines(*port.Monitor.Window()), Lines{" <dtr true>"});
}

TEST(KCommVCL, NestedPassReturnsAtOnce) {
  KCommVCL port;
  port.PutMonitorBuffer(0xA0000001);
  --port.Monitor.MonitorLock;  // as inside a running pass
  port.CommMonitor();
  EXPECT_EQ(port.Monitor.Window()->ClipboardText(), "");
  ++port.Monitor.MonitorLock;
  port.CommMonitor();
  EXPECT_EQ(screen_lines(*port.Monitor.Window()), Lines{" <rts true>"});
}

// Sent bytes 'A'..'Z' from one thread, received 'a'..'z' from another, while the GUI thread
// renders: every code arrives once, whole and in its thread's order.
TEST(KCommVCL, TwoThreadsPushWhileTheGuiThreadRenders) {
  ScriptedSerialDevice device;
  RecordingKCommVCL port(std::make_unique<BorrowedSerialDevice>(device));
  port.SetDeviceName("pts/0");
  ASSERT_TRUE(port.InitCOM());
  constexpr int per_thread = 400;
  std::string received_bytes, sent_bytes;
  for (int i = 0; i < per_thread; ++i) {
    received_bytes += static_cast<char>('a' + i % 26);
    sent_bytes += static_cast<char>('A' + i % 26);
  }
  device.queue_input(received_bytes);
  std::atomic<int> running{2};
  std::thread reader([&] {
    for (int got = 0; got < per_thread;) {
      if (port.ReadFromCOM() < 256) ++got;
    }
    --running;
  });
  std::thread writer([&] {
    for (char c : sent_bytes) port.WriteBufferToCOM(reinterpret_cast<const std::uint8_t*>(&c), 1);
    --running;
  });
  while (running > 0) port.CommMonitor();
  reader.join();
  writer.join();
  port.CommMonitor();

  std::string text = port.written;
  ASSERT_EQ(text.rfind(" <open 4800 / COM0>\r\n", 0), 0u);
  text.erase(0, 21);
  std::string got_received, got_sent;
  ASSERT_EQ(text.size(), 4u * per_thread);
  for (std::size_t at = 0; at < text.size(); at += 2) {
    (text[at] == '.' ? got_received : got_sent) += text[at + 1];
    ASSERT_TRUE(text[at] == '.' || text[at] == ' ') << at;
  }
  EXPECT_EQ(got_received, received_bytes);
  EXPECT_EQ(got_sent, sent_bytes);
}

// The refresh timer ticks only while the ring holds codes, whichever thread stored them.
class KCommVCLRest : public testing::Test {
 protected:
  bool shown(const std::string& text) {
    return port.Monitor.Window()->ClipboardText().find(text) != std::string::npos;
  }
  RecordingKCommVCL port;
  TimerTicks ticks{*port.Monitor.Timer()};
};

TEST_F(KCommVCLRest, AnEmptyRingKeepsTheTimerAtRestAndTheThreadAsleep) {
  EXPECT_TRUE(port.Monitor.Timer()->Enabled());
  EXPECT_FALSE(port.Monitor.Timer()->Active());
  EXPECT_LT(wakeups_asleep_in_event_loop(450), 10);
  EXPECT_EQ(ticks.count, 0);  // a 200 ms tick would have come twice
}

// The receive thread's first code reaches the GUI thread through its wake descriptor: one tick
// later it is on screen, and the timer rests again.
TEST_F(KCommVCLRest, ACodeFromAnotherThreadWakesTheTimer) {
  std::thread receiver([this] { port.PutMonitorBuffer(0x2000007A); });
  receiver.join();
  ASSERT_TRUE(sleep_in_event_loop_until([&] { return shown(".z"); }));
  EXPECT_EQ(ticks.count, 1);
  EXPECT_FALSE(port.Monitor.Timer()->Active());
  sleep_in_event_loop(250);
  EXPECT_EQ(ticks.count, 1);
}

// A thread stores codes now and then while the timer renders and rests on the GUI thread:
// whenever a code comes, before, during or after a pass, it is shown, none is left behind.
TEST_F(KCommVCLRest, CodesStoredWhileTheTimerRendersAndRestsAreAllShown) {
  constexpr int code_count = 12;
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    for (int i = 0; i < code_count; ++i) {
      port.PutMonitorBuffer(0x20000041 + i);
      std::this_thread::sleep_for(std::chrono::milliseconds(i % 4 == 3 ? 230 : 7 * i));
    }
    done = true;
  });
  std::string expected;
  for (int i = 0; i < code_count; ++i) expected += "." + std::string(1, static_cast<char>('A' + i));
  const bool all_shown = sleep_in_event_loop_until([&] { return done && shown(expected); }, 8000);
  receiver.join();
  EXPECT_TRUE(all_shown) << port.written;
  EXPECT_EQ(port.written, expected);
  EXPECT_FALSE(port.Monitor.Timer()->Active());
  EXPECT_LE(ticks.count, code_count);
}

TEST_F(KCommVCLRest, ABurstIsShownByOneTickWithinTheRingsLimit) {
  port.Monitor.Window()->NewScreenSize(88, 1100);
  std::thread receiver([this] {
    for (std::uint32_t rate = 1; rate <= 1500; ++rate) port.PutMonitorBuffer(0xD0000000 | rate);
  });
  receiver.join();
  ASSERT_TRUE(sleep_in_event_loop_until([&] { return shown(" <close 1500>"); }));
  EXPECT_EQ(ticks.count, 1);
  Lines shown_lines = screen_lines(*port.Monitor.Window());
  ASSERT_EQ(shown_lines.size(), 1023u);
  EXPECT_EQ(shown_lines.front(), " <close 478>");
}

TEST(KCommVCL, TrayClickPopsUpShowMonitorWhichShowsTheWindowMaximised) {
  KCommVCL port;
  SendMessage(port.Monitor.Window(), 0x806E, 0, WM_RBUTTONDOWN);
  QMenu* menu = port.Monitor.Menu()->Popup()->Shown();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->isVisible());
  SendMessage(port.Monitor.Window(), 0x806E, 0, WM_LBUTTONUP);
  EXPECT_TRUE(menu->isVisible());
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text().toStdString(), "&Show monitor");
  EXPECT_FALSE(port.Monitor.Window()->Visible());
  menu->actions()[0]->trigger();
  EXPECT_TRUE(port.Monitor.Window()->Visible());
  EXPECT_EQ(port.Monitor.Window()->WindowState(), wsMaximized);
  menu->hide();
}

TEST(KCommVCL, OutlivesAnOwnerThatFreedTheWindow) {
  auto* owner = new TForm;
  KCommVCL port(owner);
  delete owner;
  EXPECT_FALSE(port.Monitor.Window());
  port.PutMonitorBuffer(0xA0000001);
  port.CommMonitor();
  port.write("gone");
  port.NewScreenSize(10, 10);
  port.Show();
}

// The window build's SLCAN driver: its set-up and frames appear in its own monitor window.
TEST(WindowBuildCanDriver, ShowsItsTrafficInItsMonitor) {
  static_assert(std::is_base_of_v<KCommVCL, CanDriverPort>);
  PtyPair line;
  ASSERT_TRUE(line.ok());
  SlcanAdapterStandin adapter(line);
  KCan232 driver;
  std::thread answer([&adapter] {
    for (int i = 0; i < 6; ++i) adapter.read_line(2000);
    adapter.reply("t18030123\r");
  });
  ASSERT_TRUE(driver.Init(line.slave_name().c_str()));
  answer.join();
  KCanFrame frame{};
  for (int i = 0; i < 200 && !driver.Receive(frame); ++i) {
  }
  driver.CommMonitor();
  Lines shown = screen_lines(*driver.Monitor.Window());
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], " <open 115200 / COM0>");
  EXPECT_EQ(shown[1].rfind(" <13> C <13> X 1 <13> V <13> S 1 <13> O <13>", 0), 0u) << shown[1];
  EXPECT_NE(shown[1].find(".t.1.8.0.3.0.1.2.3.<13>"), std::string::npos) << shown[1];
}

// As Quendel runs it: the receive thread reads the adapter and pushes its bytes into the
// driver's monitor ring while the GUI thread's timer renders them. Every frame line shows
// once, whole and in order, and every frame reaches the frame ring as well.
TEST(WindowBuildCanDriver, ShowsWhatItsReceiveThreadReadsWhileTheTimerRenders) {
  PtyPair line;
  ASSERT_TRUE(line.ok());
  SlcanAdapterStandin adapter(line);
  KCanElster elster;
  testing::internal::CaptureStdout();
  const bool opened = elster.Init(line.slave_name().c_str(), 0x680);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(opened);
  auto* port = dynamic_cast<KCommVCL*>(elster.Driver());
  ASSERT_NE(port, nullptr);
  adapter.take_written();
  port->CommMonitor();  // the open line and the set-up
  port->Monitor.Window()->ClrScr();
  elster.Resume();

  constexpr int frame_count = 60;
  std::vector<std::string> frame_lines;
  std::string shown_want;
  for (int i = 0; i < frame_count; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "t1802%04X\r", i);
    frame_lines.emplace_back(text);
    for (char c : frame_lines.back())
      shown_want += c == '\r' ? std::string(".<13>") : std::string{'.', c};
  }
  std::atomic<bool> peer_done{false};
  std::thread peer([&] {
    for (const std::string& frame_line : frame_lines) {
      adapter.reply(frame_line);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    peer_done = true;
  });
  QElapsedTimer elapsed;
  elapsed.start();
  while (!peer_done && elapsed.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  peer.join();
  run_events_for(450);  // two more ticks
  Lines rendered_while_running = screen_lines(*port->Monitor.Window());
  elster.Stop();
  port->CommMonitor();

  EXPECT_FALSE(rendered_while_running.empty()) << "the timer rendered while the thread read";
  std::string shown;
  for (const std::string& row : screen_lines(*port->Monitor.Window())) shown += row;
  EXPECT_EQ(shown, shown_want);
  int taken = 0;
  while (elster.GetFrame()) {
    EXPECT_EQ(elster.RxFrame.id, 0x180u);
    ASSERT_EQ(elster.RxFrame.len, 2);
    EXPECT_EQ(elster.RxFrame.data[0] << 8 | elster.RxFrame.data[1], taken) << taken;
    ++taken;
  }
  EXPECT_EQ(taken, frame_count);
}

}  // namespace
