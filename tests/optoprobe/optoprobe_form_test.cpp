// The tester's window driven through its controls, with a pseudo-terminal pair or a
// scripted device as the optical interface.
#include "tools/optoprobe/optoprobe_form.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <QRect>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/optoprobe/optoprobe_fixture.h"
#include "tests/support/timer_ticks.h"
#include "toolkit/date_time.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Drives the tester's window through its buttons, text field and timers, and checks both ends: the
// bytes at the device and the lines in the monitor. Most tests connect first, which also renders
// the open, so the monitor's events start with that line and what a test causes follows from index
// 1. Typed text becomes a telegram of ten bytes and a two-byte sum, high byte first. For this one
// the sum is 0x0D + 0x0D + 0x01 + 0x0B = 0x26.
const Bytes identification = {0x0D, 0x00, 0x0D, 0x01, 0x00, 0x0B,
                              0x00, 0x00, 0x00, 0x00, 0x00, 0x26};

TEST_F(OptoprobeOnPty, TheWindowHasItsControlsInPlace) {
  EXPECT_EQ(form->Caption(), "Initialisierung des opt. Interfaces testen");
  EXPECT_EQ(form->geometry(), QRect(757, 864, 448, 206));
  // The two escapes are the UTF-8 bytes of one letter; the r behind them is no hexadecimal digit
  // and so ends the second escape.
  EXPECT_EQ(form->Label1->Caption(), "Schnittstelle f\xc3\xbcr optisches Interface");
  EXPECT_EQ(form->Label1->pos(), QPoint(24, 40));
  EXPECT_EQ(form->cbDevice->geometry(), QRect(296, 36, 121, 22));
  EXPECT_EQ(form->btnOpen->geometry(), QRect(296, 80, 121, 25));
  EXPECT_EQ(form->btnSend->geometry(), QRect(296, 128, 121, 25));
  EXPECT_EQ(form->edInit->geometry(), QRect(24, 130, 257, 21));
  EXPECT_EQ(form->btnOpen->Caption(), "Verbinden");
  EXPECT_EQ(form->btnSend->Caption(), "Initialisierung senden");
  EXPECT_EQ(form->edInit->Text(), "$0d $00 $0d $01 $00 $0b $00 $00 $00 $00");
  ASSERT_EQ(form->cbDevice->ItemCount(), 8);
  EXPECT_EQ(form->cbDevice->itemText(0).toStdString(), "COM1");
  EXPECT_EQ(form->cbDevice->itemText(7).toStdString(), "COM8");
  EXPECT_EQ(form->cbDevice->ItemIndex(), 0);
  EXPECT_FALSE(form->btnSend->Enabled());
  EXPECT_EQ(form->Timer1->Interval(), 1000);
  EXPECT_TRUE(form->Timer1->Enabled());
  // Tab order: the port list, the two buttons, the text.
  const std::vector<QWidget*> controls = {form->cbDevice, form->btnOpen, form->btnSend,
                                          form->edInit};
  std::vector<QWidget*> order;
  // The focus chain is a ring that also holds other widgets. The walk starts at the port list,
  // skips what is not in controls and ends once four have been found.
  for (QWidget* at = form->cbDevice; order.size() < controls.size(); at = at->nextInFocusChain()) {
    if (std::find(controls.begin(), controls.end(), at) != controls.end()) order.push_back(at);
  }
  EXPECT_EQ(order, controls);
}

TEST_F(OptoprobeOnPty, ThePortHasTheOpticalInterfacesSettingsAndTheMonitorItsLegend) {
  EXPECT_TRUE(HideError);
  EXPECT_EQ(port().Baudrate, 2400);
  EXPECT_EQ(port().Bits, 8);
  // Parity 2 is even parity, which is why PARODD must be clear in the line settings below.
  EXPECT_EQ(port().Parity, 2);
  EXPECT_EQ(port().StopBits, 2);
  EXPECT_FALSE(port().DTR);
  EXPECT_TRUE(port().RTS);
  EXPECT_FALSE(port().RtsFlowControl);
  EXPECT_TRUE(port().TimeStampEvents);
  EXPECT_EQ(port().GetTimerInterval(), 10);
  EXPECT_EQ(monitor().GetScreenSizeX(), 120);
  EXPECT_EQ(monitor().GetScreenSizeY(), 2000);
  EXPECT_FALSE(monitor().isVisible());
  // These two legend lines are what monitor_events() cuts off in the other tests.
  EXPECT_EQ(monitor_lines(),
            (std::vector<std::string>{"' ': sent hex. byte", "'.': received hex. byte"}));
  // The line as the device took the settings.
  connect();
  // Read after connect(), since the settings reach the device when the port opens.
  const termios line = pty.slave_settings();
  EXPECT_EQ(cfgetospeed(&line), B2400);
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(line.c_cflag & CSTOPB);
  EXPECT_FALSE(line.c_cflag & PARODD);
}

TEST_F(OptoprobeOnPty, ConnectOpensThePortAndShowsTheMonitorStopClosesIt) {
  form->btnOpen->Click();
  EXPECT_EQ(form->btnOpen->Caption(), "Stoppen");
  EXPECT_TRUE(form->btnSend->Enabled());
  EXPECT_TRUE(port().COM_INITIALISIERT());
  EXPECT_EQ(port().ComPortNr, 1);
  EXPECT_TRUE(monitor().isVisible());
  EXPECT_EQ(monitor().WindowState(), wsMaximized);
  let_monitor_render();
  // The legend is already cut off, so the open is the one line left.
  std::vector<std::string> events = monitor_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(stamped(events[0])) << events[0];
  EXPECT_EQ(after_stamp(events[0]), " <open 2400 / COM1>");

  form->btnOpen->Click();
  EXPECT_EQ(form->btnOpen->Caption(), "Verbinden");
  EXPECT_FALSE(form->btnSend->Enabled());
  EXPECT_FALSE(port().COM_INITIALISIERT());
  // No wait for the monitor's timer is needed here: monitor_events() renders what is still in the
  // ring before it reads the lines.
  events = monitor_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(stamped(events[1])) << events[1];
  EXPECT_EQ(after_stamp(events[1]), " <close 2400>");
  EXPECT_TRUE(box_texts().empty());

  // And once more: the port opens again.
  form->btnOpen->Click();
  EXPECT_EQ(form->btnOpen->Caption(), "Stoppen");
  EXPECT_TRUE(port().COM_INITIALISIERT());
}

TEST_F(OptoprobeOnPty, APortThatCannotBeOpenedShowsTheErrorBoxAndChangesNothing) {
  // The port list's names are looked up as environment variables, so COM2 leads to a path that
  // does not exist and the open fails with ENOENT.
  ScopedEnv com2("COM2", "/dev/quendel-no-such-port");
  form->cbDevice->SetItemIndex(1);
  form->btnOpen->Click();
  // Comparing the whole list also proves that the failure shows one box and not several.
  EXPECT_EQ(box_texts(), (std::vector<std::string>{SysErrorText(ENOENT)}));
  EXPECT_EQ(form->btnOpen->Caption(), "Verbinden");
  EXPECT_FALSE(form->btnSend->Enabled());
  EXPECT_FALSE(port().COM_INITIALISIERT());
  // The window stays usable: COM1 opens.
  form->cbDevice->SetItemIndex(0);
  connect();
}

TEST_F(OptoprobeScripted, APortThatTakesNoSettingsDoesNotCountAsConnected) {
  // The failure is scripted for the configuring step, so this covers a device that refuses its
  // settings, unlike the missing path in the test before.
  device.fail(ScriptedSerialDevice::Call::Configure, EINVAL);
  form->btnOpen->Click();
  EXPECT_FALSE(box_texts().empty());
  EXPECT_FALSE(port().COM_INITIALISIERT());
  EXPECT_EQ(form->btnOpen->Caption(), "Verbinden");
  EXPECT_FALSE(form->btnSend->Enabled());
}

// What is typed into the window, and the twelve bytes that must arrive at the device for it.
struct TypedSend {
  const char* text;
  Bytes line;
};

TEST_F(OptoprobeOnPty, SendPutsTheTypedTelegramOnTheLine) {
  connect();
  // The sum is taken over the bytes as sent: $1FF is cut to 0xFF first, so its sum is 0x00FF. In
  // the second case 13 + 13 + 255 = 281, which is 0x0119. Empty text sends twelve zeros, and the x
  // in the last case is an eleventh token, which is not read.
  const TypedSend sends[] = {
      {"$0d $00 $0d $01 $00 $0b $00 $00 $00 $00", identification},
      {"$0d 13 $FF", {0x0D, 0x0D, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x19}},
      {"$1FF", {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF}},
      {"", Bytes(12, 0)},
      {"1 2 3 4 5 6 7 8 9 10 x", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x00, 0x37}},
  };
  for (const TypedSend& send : sends) {
    form->edInit->SetText(send.text);
    form->btnSend->Click();
    EXPECT_EQ(pty.read_exactly(12, 2000), send.line) << send.text;
  }
  // A byte too many in an earlier send would have shifted the next comparison; this catches one
  // after the last send.
  EXPECT_TRUE(pty.read_until_quiet(100, 500).empty());
  EXPECT_TRUE(box_texts().empty());
}

TEST_F(OptoprobeOnPty, TheMonitorShowsEachSendAfterItsStamp) {
  connect();
  form->btnSend->Click();
  let_monitor_render();
  form->edInit->SetText("$0d 13 $FF");
  form->btnSend->Click();
  let_monitor_render();
  const std::vector<std::string> events = monitor_events();
  // The open and one line per send; the twelve bytes of a telegram share a single stamp.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(stamped(events[1])) << events[1];
  EXPECT_EQ(after_stamp(events[1]), " 0D 00 0D 01 00 0B 00 00 00 00 00 26");
  EXPECT_TRUE(stamped(events[2])) << events[2];
  EXPECT_EQ(after_stamp(events[2]), " 0D 0D FF 00 00 00 00 00 00 00 01 19");
}

TEST_F(OptoprobeOnPty, ATokenThatIsNoNumberShowsTheErrorBoxAndSendsNothing) {
  connect();
  const char* const refused[] = {"$0d,$00,$0d", "0d 00", "$0d -1"};
  for (const char* text : refused) {
    // Emptying the list of boxes for each text lets the size below count that text's box alone.
    // The answer is set after the reset so that the box is closed without a user.
    dialog_seam::Reset();
    dialog_seam::AnswerBoxes([](const dialog_seam::ShownBox&) { return mrOk; });
    form->edInit->SetText(text);
    form->btnSend->Click();
    ASSERT_EQ(dialog_seam::ShownBoxes().size(), 1u) << text;
    EXPECT_EQ(dialog_seam::ShownBoxes()[0].type, mtError);
    // The full stop belongs to the box's text; the conversion error's own message ends without it.
    EXPECT_NE(dialog_seam::ShownBoxes()[0].text.find("is not a valid integer value."),
              std::string::npos)
        << dialog_seam::ShownBoxes()[0].text;
  }
  // Waits for silence after the last refused text, so that a partly sent telegram from one of the
  // three would show up here.
  EXPECT_TRUE(pty.read_until_quiet(200, 500).empty());
  // Nothing went into the monitor either, and the window still sends.
  EXPECT_EQ(monitor_events().size(), 1u);
  // The four missing numbers are filled with zeros, which gives the same telegram as the full
  // default text.
  form->edInit->SetText("$0d $00 $0d $01 $00 $0b");
  form->btnSend->Click();
  EXPECT_EQ(pty.read_exactly(12, 2000), identification);
}

TEST_F(OptoprobeOnPty, BytesFromTheInterfaceFollowOneStampPerTickThatFoundData) {
  // Shortens the line timer from 1000 ms, so that several ticks fit into the pauses below.
  form->Timer1->SetInterval(100);
  connect();
  ASSERT_TRUE(pty.write(std::string("\x55\xAA", 2)));
  // 0xAA is the later of the two bytes, so once it shows, 0x55 has been rendered as well.
  ASSERT_TRUE(pump_until([&] { return count_in_monitor(".AA") == 1; }));
  // Ticks that find nothing write nothing.
  pump_for(350);
  // Some three ticks have passed since the bytes came. Had an idle tick written a stamp, there
  // would be more than the open and one data line.
  std::vector<std::string> events = monitor_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(stamped(events[1])) << events[1];
  EXPECT_EQ(after_stamp(events[1]), ".55.AA");

  ASSERT_TRUE(pty.write(std::string("\x0D", 1)));
  ASSERT_TRUE(pump_until([&] { return count_in_monitor(".0D") == 1; }));
  pump_for(250);
  events = monitor_events();
  // The new byte was found by a later tick, so it starts a line with its own stamp instead of
  // joining the earlier two.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(stamped(events[2])) << events[2];
  EXPECT_EQ(after_stamp(events[2]), ".0D");
}

// Connected to a silent line, the tester wakes only for its 1000 ms line timer: the
// monitor's 10 ms timer rests until a byte comes, which the next monitor tick shows.
TEST_F(OptoprobeOnPty, ASilentLineLeavesTheMonitorTimerAtRest) {
  // connect() returns once the ring is empty, which is the state in which the monitor's timer may
  // rest. The counters are attached afterwards, so ticks spent on the open do not count.
  connect();
  TimerTicks line_ticks(*form->Timer1);
  TimerTicks monitor_ticks(*port().Monitor.Timer());
  EXPECT_EQ(port().GetTimerInterval(), 10);
  EXPECT_FALSE(port().Monitor.Timer()->Active());
  EXPECT_TRUE(form->Timer1->Active());
  // The monitor's tick would wake the thread some 20 times.
  EXPECT_LT(wakeups_asleep_in_event_loop(200), 10);
  EXPECT_EQ(monitor_ticks.count, 0);

  ASSERT_TRUE(pty.write(std::string("U", 1)));
  // The limit must exceed the line timer's 1000 ms, because it is that timer's tick that fetches
  // the byte.
  ASSERT_TRUE(sleep_in_event_loop_until([&] { return line_ticks.count > 0; }, 1500));
  ASSERT_TRUE(sleep_in_event_loop_until([&] { return monitor_ticks.count > 0; }, 1000));
  EXPECT_EQ(count_in_monitor(".55"), 1);
  // With the byte shown the ring is empty again, and the timer goes back to rest.
  EXPECT_FALSE(port().Monitor.Timer()->Active());
}

TEST_F(OptoprobeOnPty, EveryControlEventGetsItsOwnStamp) {
  connect();
  port().SetDTR(true);
  port().SetRTS(false);
  // Parity was 2 before, so setting an unchanged value is reported as well.
  port().SetParity(2);
  const std::vector<std::string> events = monitor_events();
  ASSERT_EQ(events.size(), 4u);
  const char* const texts[] = {" <dtr true>", " <rts false>", " <parity2>"};
  for (int at = 0; at < 3; ++at) {
    // Index 0 is the open, hence the shift by one against texts.
    EXPECT_TRUE(stamped(events[at + 1])) << events[at + 1];
    EXPECT_EQ(after_stamp(events[at + 1]), texts[at]);
  }
}

// The timer's own interval (1000 ms) is checked above; here a short one lets many ticks pass
// between the changes, each of which must add nothing.
TEST_F(OptoprobeScripted, EachCtsChangeShowsOnceOnTheNextTick) {
  form->Timer1->SetInterval(50);
  connect();
  // About six ticks with the line unchanged since connecting.
  pump_for(300);
  EXPECT_EQ(count_in_monitor("<cts"), 0);

  device.set_modem_lines(MS_CTS_ON);
  EXPECT_TRUE(pump_until([&] { return count_in_monitor("<cts true>") == 1; }));
  pump_for(300);
  // Searching for the opening part alone counts both directions, so a repeated or a false change
  // would raise the number.
  EXPECT_EQ(count_in_monitor("<cts"), 1);

  device.set_modem_lines(0);
  EXPECT_TRUE(pump_until([&] { return count_in_monitor("<cts false>") == 1; }));
  pump_for(300);
  EXPECT_EQ(count_in_monitor("<cts"), 2);
}

TEST_F(OptoprobeScripted, ACtsLineOnAtConnectIsNoChange) {
  form->Timer1->SetInterval(50);
  // Set before connecting, so that the state found at the open is the one later ticks compare
  // with. The line going off afterwards is then the first change shown.
  device.set_modem_lines(MS_CTS_ON);
  connect();
  pump_for(200);
  EXPECT_EQ(count_in_monitor("<cts"), 0);
  device.set_modem_lines(0);
  EXPECT_TRUE(pump_until([&] { return count_in_monitor("<cts false>") == 1; }));
}

TEST_F(OptoprobeOnPty, ClosingTheWindowClosesAndFreesThePort) {
  form->Timer1->SetInterval(20);
  connect();
  // Closing frees the port while the form object lives on in the fixture. From here port(),
  // monitor() and the helpers built on them must not be used, since they go through the freed
  // port.
  form->close();
  EXPECT_EQ(form->Port(), nullptr);
  // A tick that still comes, and a click, find no port.
  ASSERT_TRUE(pty.write(std::string("\x55", 1)));
  // Leaves time for about five ticks of the 20 ms timer after the port is gone.
  pump_for(100);
  form->btnOpen->Click();
  form->btnSend->Click();
  EXPECT_TRUE(pty.read_until_quiet(100, 300).empty());
}

TEST_F(OptoprobeOnPty, StampsShowMinutesSecondsAndMillisecondsOnEveryWriteNow) {
  // Static, so that the clock's lambda can use it without a capture. The hour, 10, does not appear
  // in the stamps.
  static const TDateTime moment = EncodeDate(2026, 3, 1) + EncodeTime(10, 2, 3, 4);
  port().Clock = [] { return moment; };
  port().WriteNow();
  port().WriteNow();
  // WriteTime stamps the time it is given and not the clock's: 4 ms + 5 ms gives 009. The two
  // calls before it show that an unchanged time still writes a new line.
  port().WriteTime(moment + EncodeTime(0, 0, 0, 5));
  EXPECT_EQ(monitor_events(), (std::vector<std::string>{" 02:03:004", " 02:03:004", " 02:03:009"}));
}

}  // namespace
