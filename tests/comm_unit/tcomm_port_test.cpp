// TComm's port operations on real pseudo-terminals and on a scripted device.
#include <gtest/gtest.h>
#include <termios.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/monitor_code.h"
#include "tests/support/borrowed_serial_device.h"
#include "tests/support/boxes_answered.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/window_events_during_wait.h"
#include "toolkit/dialogs.h"
#include "toolkit/exceptions.h"
#include "units/comm_procs.h"
#include "units/console_wnd.h"
#include "units/tcomm.h"

namespace {

constexpr std::int32_t nothing = 4096;

std::vector<std::uint32_t> drain(TComm& comm) {
  std::vector<std::uint32_t> codes;
  while (std::uint32_t code = comm.GetMonitorChar()) codes.push_back(code);
  return codes;
}

// A TComm whose COM3 is a pseudo-terminal.
class TCommPtyTest : public BoxesAnswered {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }

  void open_port() {
    comm.SetComPortNr(3);
    ASSERT_TRUE(comm.InitCOM());
    ASSERT_TRUE(comm.COM_INITIALISIERT());
  }

  PtyPair pty;
  ScopedEnv com3{"COM3", pty.slave_path().c_str()};
  TComm comm{nullptr};
};

// A TComm on a scripted device that the test keeps.
class TCommScriptedTest : public BoxesAnswered {
 protected:
  void open_port() {
    comm.SetComPortNr(3);
    ASSERT_TRUE(comm.InitCOM());
    ASSERT_TRUE(comm.COM_INITIALISIERT());
    drain(comm);
  }

  ScriptedSerialDevice device;
  TComm comm{nullptr, std::make_unique<BorrowedSerialDevice>(device)};
};

TEST_F(TCommPtyTest, LineSettingsReadBackFromTheDeviceAfterInit) {
  comm.SetBaudrate(2400);
  comm.SetParity(2);
  comm.SetStopBits(2);
  open_port();
  termios line = pty.slave_settings();
  EXPECT_EQ(cfgetospeed(&line), B2400);
  EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t{CS8});  // a pseudo-terminal keeps eight bits only
  EXPECT_EQ(line.c_cflag & (CSTOPB | CRTSCTS | PARODD), tcflag_t{CSTOPB});
  EXPECT_EQ(drain(comm), std::vector<std::uint32_t>{monitor_open | 2400});
  EXPECT_TRUE(box_texts().empty());
}

TEST_F(TCommPtyTest, BytesPassBothWaysAndAreStored) {
  open_port();
  ASSERT_TRUE(comm.WriteCS_OK());
  EXPECT_EQ(pty.read_exactly(12, 1000),
            (std::vector<std::uint8_t>{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                       0x03, 0x52}));
  ASSERT_TRUE(pty.write(std::string_view("\x0d\xaa", 2)));
  ASSERT_TRUE(pty.wait_slave_queued(2, 1000));
  EXPECT_EQ(comm.ReadFromCOM(), 0x0d);
  EXPECT_EQ(comm.ReadFromCOM(), 0xaa);
  EXPECT_EQ(comm.ReadFromCOM(), nothing);
  std::vector<std::uint32_t> codes = drain(comm);
  ASSERT_EQ(codes.size(), 15u);
  EXPECT_EQ(codes[0], monitor_open | 4800);
  EXPECT_EQ(codes[11], monitor_byte_sent | 0x03);
  EXPECT_EQ(codes[13], monitor_byte_received | 0x0d);
  EXPECT_EQ(codes[14], monitor_byte_received | 0xaa);
}

TEST_F(TCommPtyTest, HundredAndFiftyQueuedBytesComeInTwoRefills) {
  std::vector<std::uint8_t> sent(150);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 3);
  open_port();
  ASSERT_TRUE(pty.write(sent));
  ASSERT_TRUE(pty.wait_slave_queued(150, 2000));
  std::vector<std::uint8_t> got;
  got.push_back(static_cast<std::uint8_t>(comm.ReadFromCOM()));
  EXPECT_EQ(comm.InCount, 100);
  for (int i = 1; i < 100; ++i) got.push_back(static_cast<std::uint8_t>(comm.ReadFromCOM()));
  got.push_back(static_cast<std::uint8_t>(comm.ReadFromCOM()));
  EXPECT_EQ(comm.InCount, 50);
  for (int i = 101; i < 150; ++i) got.push_back(static_cast<std::uint8_t>(comm.ReadFromCOM()));
  EXPECT_EQ(comm.ReadFromCOM(), nothing);
  EXPECT_EQ(got, sent);
}

TEST_F(TCommPtyTest, CtsOfAPseudoTerminalIsFalseWithoutABox) {
  EXPECT_FALSE(comm.CTS());  // closed
  open_port();
  EXPECT_FALSE(comm.CTS());
  EXPECT_EQ(comm.SendBreak(0), 0);
  EXPECT_TRUE(box_texts().empty());
}

TEST_F(TCommScriptedTest, PortZeroOpensNothingAndStoresNoCode) {
  EXPECT_EQ(comm.InitCOM(), word_true);
  EXPECT_FALSE(comm.COM_INITIALISIERT());
  EXPECT_EQ(device.calls(ScriptedSerialDevice::Call::Open), 0);
  EXPECT_TRUE(drain(comm).empty());
  EXPECT_TRUE(box_texts().empty());
}

TEST_F(BoxesAnswered, PortThatDoesNotExistGivesOneBoxWithTheSystemsText) {
  ScopedEnv com5("COM5", "/dev/quendel-no-such-port");
  TComm comm(nullptr);
  comm.SetComPortNr(5);
  EXPECT_EQ(comm.InitCOM(), 0);
  EXPECT_FALSE(comm.COM_INITIALISIERT());
  EXPECT_EQ(box_texts(), std::vector<std::string>{"No such file or directory"});
  EXPECT_TRUE(drain(comm).empty());
}

TEST_F(TCommScriptedTest, OpensComNThroughThePortNameRule) {
  ScopedEnv com3("COM3", nullptr);
  open_port();
  EXPECT_EQ(device.opened_paths(), std::vector<std::string>{"/dev/ttyS2"});
}

TEST_F(TCommScriptedTest, SettersStoreTheirControlCodesOnlyWhileOpen) {
  comm.SetDTR(true);
  comm.SetRTS(false);
  comm.SetParity(2);
  comm.SetStopBits(2);
  comm.SetBits(8);
  comm.SetRtsFlowControl(false);
  EXPECT_TRUE(drain(comm).empty());
  EXPECT_TRUE(device.configurations().empty());

  open_port();
  EXPECT_TRUE(device.dtr());  // the stored DTR applied at open
  comm.SetDTR(true);
  comm.SetRTS(false);
  comm.SetParity(2);
  comm.SetStopBits(2);
  comm.SetBits(8);
  comm.SetRtsFlowControl(true);
  EXPECT_EQ(drain(comm), (std::vector<std::uint32_t>{0xA0000003, 0xA0000000, 0xA0000022, 0xA0000012,
                                                     0xA0000038}));
  comm.SetBits(7);
  EXPECT_EQ(drain(comm), std::vector<std::uint32_t>{0xA0000037});
  SerialSettings last = device.configurations().back();
  EXPECT_EQ(last.data_bits, 7);
  EXPECT_TRUE(last.rts_cts_flow);
  EXPECT_EQ(last.parity, 2);
  EXPECT_EQ(last.stop_bits, 2);
}

TEST_F(TCommScriptedTest, WithFlowControlRtsLeavesTheControlBlock) {
  comm.SetRtsFlowControl(true);
  open_port();
  comm.SetRTS(true);
  std::uint32_t with_rts = comm.DcbFlags;
  comm.SetRTS(false);
  EXPECT_EQ(comm.DcbFlags, with_rts);
  EXPECT_EQ((comm.DcbFlags >> 12) & 3, 2u);  // RTS handshake
  EXPECT_EQ(comm.DcbFlags & 0x7, 0x5u);      // binary, CTS output flow, no parity
}

TEST_F(TCommScriptedTest, SettingOutOfRangeRaisesTheRangeCheckError) {
  open_port();
  EXPECT_THROW(comm.SetBits(256), ERangeError);
  EXPECT_EQ(comm.Bits, 256);  // stored, never written
  comm.Bits = 8;
  EXPECT_THROW(comm.SetParity(-1), ERangeError);
  comm.Parity = 0;
  comm.Baudrate = -1;
  EXPECT_THROW(comm.InitCOM(), ERangeError);
  comm.Baudrate = 4800;
  EXPECT_EQ(comm.SetComParameters(), word_true);
}

TEST_F(TCommScriptedTest, PortNumberOutsideOneToEightIsIgnoredButClosesThePort) {
  open_port();
  comm.SetComPortNr(9);
  EXPECT_EQ(comm.ComPortNr, 3);
  EXPECT_FALSE(comm.COM_INITIALISIERT());
  EXPECT_EQ(drain(comm), std::vector<std::uint32_t>{monitor_close | 4800});
  comm.SetComPortNr(-1);
  EXPECT_EQ(comm.ComPortNr, 3);
  comm.SetComPortNr(8);
  EXPECT_EQ(comm.ComPortNr, 8);
}

TEST_F(TCommScriptedTest, SetBaudrateClosesAnOpenPortWithTheOldRate) {
  open_port();
  comm.SetBaudrate(2400);
  EXPECT_FALSE(comm.COM_INITIALISIERT());
  EXPECT_EQ(drain(comm), std::vector<std::uint32_t>{monitor_close | 4800});
  EXPECT_FALSE(device.dtr());
  ASSERT_TRUE(comm.InitCOM());
  EXPECT_EQ(drain(comm), std::vector<std::uint32_t>{monitor_open | 2400});
}

TEST_F(TCommScriptedTest, BreakReadsOnceThenTheQueuedBytes) {
  open_port();
  device.inject_line_errors(CE_BREAK);
  device.queue_input("ab");
  EXPECT_EQ(comm.ReadFromCOM(), 0x1010);
  EXPECT_EQ(comm.ReadFromCOM(), 'a');
  EXPECT_EQ(comm.ReadFromCOM(), 'b');
  EXPECT_EQ(comm.ReadFromCOM(), nothing);
  EXPECT_EQ(drain(comm), (std::vector<std::uint32_t>{0x80000010, monitor_byte_received | 'a',
                                                     monitor_byte_received | 'b'}));
}

// A line error keeps its place among the bytes: those before it are read first, those after
// it follow; a byte with a frame error comes after its error, as it was received.
TEST_F(TCommScriptedTest, LineErrorsComeInTheirPlacesAmongTheBytes) {
  open_port();
  device.queue_input("ab");
  device.inject_line_errors(CE_BREAK);
  device.queue_input("cd");
  device.inject_line_errors(CE_FRAME);
  device.queue_input("e");
  std::vector<std::int32_t> results;
  do {
    results.push_back(comm.ReadFromCOM());
  } while (results.back() != nothing && results.size() < 20);
  EXPECT_EQ(results, (std::vector<std::int32_t>{'a', 'b', 0x1010, 'c', 'd', 0x1008, 'e', nothing}));
  EXPECT_EQ(drain(comm), (std::vector<std::uint32_t>{
                             monitor_byte_received | 'a', monitor_byte_received | 'b', 0x80000010,
                             monitor_byte_received | 'c', monitor_byte_received | 'd', 0x80000008,
                             monitor_byte_received | 'e'}));
}

TEST_F(TCommScriptedTest, ClearBufferGoesOnPastLineErrors) {
  open_port();
  device.inject_line_errors(CE_FRAME | CE_OVERRUN);
  device.queue_input("xyz");
  comm.ClearBuffer();
  EXPECT_EQ(comm.ReadFromCOM(), nothing);
  EXPECT_EQ(drain(comm).size(), 4u);
}

TEST_F(TCommScriptedTest, PutBackToReadBufferGivesTheLastByteAgain) {
  open_port();
  comm.PutBackToReadBuffer();  // nothing handed out yet
  EXPECT_EQ(comm.InPos, 0);
  device.queue_input("pq");
  EXPECT_EQ(comm.ReadFromCOM(), 'p');
  comm.PutBackToReadBuffer();
  EXPECT_EQ(comm.ReadFromCOM(), 'p');
  EXPECT_EQ(comm.ReadFromCOM(), 'q');
}

// The read that finds the device gone hands out nothing, as one that finds nothing waiting:
// the byte handed out before it is not given again.
TEST_F(TCommScriptedTest, PutBackAfterAReadThatFoundTheDeviceGoneGivesNothing) {
  open_port();
  device.queue_input("pq");
  EXPECT_EQ(comm.ReadFromCOM(), 'p');
  EXPECT_EQ(comm.ReadFromCOM(), 'q');
  device.fail(ScriptedSerialDevice::Call::LineErrors, EIO);
  EXPECT_EQ(comm.ReadFromCOM(), nothing);
  EXPECT_FALSE(comm.COM_INITIALISIERT());
  comm.PutBackToReadBuffer();
  EXPECT_EQ(comm.ReadFromCOM(), nothing);
}

TEST_F(TCommScriptedTest, BytesLeftAfterCloseAreStillHandedOut) {
  open_port();
  device.queue_input("kl");
  EXPECT_EQ(comm.ReadFromCOM(), 'k');
  comm.ExitCOM();
  EXPECT_EQ(comm.ReadFromCOM(), 'l');
  EXPECT_EQ(comm.ReadFromCOM(), nothing);
}

TEST_F(TCommScriptedTest, ReadWithTimeOutZeroReadsOnce) {
  open_port();
  EXPECT_EQ(comm.ReadWithTimeOut(0), nothing);
  EXPECT_EQ(device.calls(ScriptedSerialDevice::Call::LineErrors), 1);
  device.queue_input("r");
  EXPECT_EQ(comm.ReadWithTimeOut(0), 'r');
}

// A byte that a window event brings (a handler feeding the port, with no descriptor to wake
// the wait) is read after that event, not at the read's time.
TEST_F(TCommScriptedTest, ReadWithTimeOutWaitsForAByteWhileMessagesRun) {
  open_port();
  QTimer::singleShot(30, [this] { device.queue_input("w"); });
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(comm.ReadWithTimeOut(10000), 'w');
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(comm.ReadWithTimeOut(40), nothing);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(39));
}

// With nothing coming in, the window's events run inside the read, which still returns at its
// time: the first one does not end it, nor does each one begin it again.
TEST_F(TCommScriptedTest, ReadWithTimeOutRunsItsTimeThroughWindowEvents) {
  open_port();
  comm.CommMonitor();  // the monitor shows the open code and rests: only these events come
  EXPECT_TRUE(
      window_events_run_inside(150, [this] { EXPECT_EQ(comm.ReadWithTimeOut(150), nothing); }));
}

// A byte from another thread, with nothing on the window thread to wake the wait: the
// device's input descriptor ends it.
TEST_F(TCommScriptedTest, ReadWithTimeOutWakesForInputOnItsDescriptor) {
  device.give_input_fd();
  open_port();
  comm.CommMonitor();  // the monitor shows the open code and rests
  std::thread line([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    device.queue_input("i");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(comm.ReadWithTimeOut(10000), 'i');
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  line.join();
}

TEST_F(TCommScriptedTest, SendBreakZeroSetsAndClearsTheBreakBackToBack) {
  open_port();
  EXPECT_EQ(comm.SendBreak(0), 0);
  EXPECT_EQ(comm.SendBreak(-3), 0);
  auto breaks = device.breaks();
  ASSERT_EQ(breaks.size(), 4u);
  EXPECT_TRUE(breaks[0].on);
  EXPECT_FALSE(breaks[1].on);
  EXPECT_LT(breaks[1].at - breaks[0].at, std::chrono::milliseconds(20));
  EXPECT_EQ(comm.SendBreak(30), 30);
  breaks = device.breaks();
  EXPECT_GE(breaks[5].at - breaks[4].at, std::chrono::milliseconds(30));
  EXPECT_EQ(drain(comm), std::vector<std::uint32_t>(3, 0xA0000040));
  comm.ExitCOM();
  EXPECT_EQ(comm.SendBreak(10), 0);
}

TEST_F(TCommScriptedTest, EmptyAndChecksummedTexts) {
  open_port();
  EXPECT_EQ(comm.WriteStringToCOM(""), word_true);
  EXPECT_TRUE(device.written().empty());
  EXPECT_EQ(comm.WriteCS(""), word_true);
  EXPECT_EQ(device.written(), (std::vector<std::uint8_t>{0x00, 0x00}));
  EXPECT_EQ(comm.WriteBufferToCOM(device.written().data(), 0), 0);
  EXPECT_EQ(comm.WriteBufferToCOM(nullptr, 3), 0);
  EXPECT_EQ(drain(comm), (std::vector<std::uint32_t>{monitor_byte_sent, monitor_byte_sent}));
  comm.ExitCOM();
  drain(comm);
  EXPECT_EQ(comm.WriteCS_OK(), 0);  // closed: nothing stored or written
  EXPECT_TRUE(drain(comm).empty());
}

TEST_F(TCommScriptedTest, WriteStringStopsAtTheFirstFailure) {
  open_port();
  device.set_write_limit(0);
  EXPECT_EQ(comm.WriteStringToCOM("abc"), 0);
  EXPECT_EQ(device.write_calls(), std::vector<int>{1});
  EXPECT_EQ(drain(comm), std::vector<std::uint32_t>{monitor_byte_sent | 'a'});
}

TEST_F(TCommScriptedTest, LateWriteWithHideErrorGoesIntoTheMonitor) {
  open_port();
  device.set_write_limit(2);
  HideError = true;
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(comm.WriteBufferToCOM(bytes, 4), 0);
  HideError = false;
  EXPECT_TRUE(box_texts().empty());
  EXPECT_EQ(comm.Monitor.Window()->ClipboardText().substr(0, 15), "<Timer expired>");
  EXPECT_EQ(drain(comm).size(), 4u);  // stored before the write
}

// HideError moves only a late write into the monitor: a device gone under it still shows its
// box and closes the port.
TEST_F(TCommScriptedTest, GoneDeviceWithHideErrorShowsABoxAndClosesThePort) {
  open_port();
  device.fail(ScriptedSerialDevice::Call::Write, EIO);
  HideError = true;
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(comm.WriteBufferToCOM(bytes, 4), 0);
  HideError = false;
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Input/output error"});
  EXPECT_EQ(comm.Monitor.Window()->ClipboardText(), "");
  EXPECT_FALSE(comm.COM_INITIALISIERT());
}

TEST_F(TCommScriptedTest, LateWriteWithoutHideErrorShowsABox) {
  open_port();
  device.set_write_limit(2);
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(comm.WriteBufferToCOM(bytes, 4), 0);
  EXPECT_EQ(box_texts(), std::vector<std::string>{SysErrorText(ETIME)});
  EXPECT_EQ(comm.Monitor.Window()->ClipboardText(), "");

  // Under the handshake bytes go one at a time and a late one always gives a box.
  comm.SetRtsFlowControl(true);
  device.set_write_limit(0);
  HideError = true;
  EXPECT_EQ(comm.WriteBufferToCOM(bytes, 4), 0);
  HideError = false;
  EXPECT_EQ(box_texts().size(), 2u);
}

TEST_F(TCommScriptedTest, FailingCallsShowTheirBoxAndGoOn) {
  open_port();
  device.fail(ScriptedSerialDevice::Call::ModemStatus, EPROTO);
  EXPECT_EQ(comm.GetCommModemStatus(), 0);
  EXPECT_FALSE(comm.DSR());
  device.fail(ScriptedSerialDevice::Call::LineErrors, EPROTO);
  device.queue_input("z");
  EXPECT_EQ(comm.ReadFromCOM(), nothing);  // nothing counts as queued
  device.fail(ScriptedSerialDevice::Call::LineErrors, 0);
  EXPECT_EQ(comm.ReadFromCOM(), 'z');
  device.fail(ScriptedSerialDevice::Call::Configure, EINVAL);
  comm.SetParity(1);  // the code is stored all the same
  comm.ExitCOM();     // the device is given up all the same
  EXPECT_FALSE(comm.COM_INITIALISIERT());
  std::vector<std::uint32_t> codes = drain(comm);
  EXPECT_EQ(codes.back(), monitor_close | 4800);
  EXPECT_EQ(codes[codes.size() - 2], 0xA0000021u);
  EXPECT_EQ(box_texts(),
            (std::vector<std::string>{"Protocol error", "Protocol error", "Protocol error",
                                      "Invalid argument", "Invalid argument"}));
}

TEST_F(TCommScriptedTest, ConfigurationRefusedAtOpenClosesThePortAgain) {
  device.fail(ScriptedSerialDevice::Call::Configure, EINVAL);
  comm.SetComPortNr(3);
  EXPECT_EQ(comm.InitCOM(), word_true);
  EXPECT_FALSE(comm.COM_INITIALISIERT());
  EXPECT_EQ(drain(comm), std::vector<std::uint32_t>{monitor_close | 4800});
}

TEST_F(TCommScriptedTest, DelayStoresItsCodeWhileOpen) {
  comm.DelayMs(5);  // closed: no code
  open_port();
  comm.DelayMs(1);
  comm.DelayMs(-5);
  EXPECT_EQ(drain(comm), (std::vector<std::uint32_t>{0xA0010001, 0xA001FFFB}));
}

}  // namespace

namespace {

SEvent events_of(std::initializer_list<TEvent> elements) {
  SEvent set = 0;
  for (TEvent element : elements) set = static_cast<SEvent>(set | (1u << element));
  return set;
}

TEST_F(TCommScriptedTest, LineEventsCompleteTheWaitOnceEachAndRearm) {
  open_port();
  comm.SetEventMask(events_of({T_EV_CTS, T_EV_RING}));
  EXPECT_EQ(comm.Event(), 0u);
  device.set_modem_lines(MS_CTS_ON | MS_DSR_ON);  // DSR is not watched
  EXPECT_EQ(comm.Event(), EV_CTS);
  EXPECT_EQ(comm.LastEvent, 0u);  // re-armed
  EXPECT_EQ(comm.Event(), 0u);
  device.set_modem_lines(MS_DSR_ON | MS_RING_ON);
  EXPECT_EQ(comm.Event(), EV_CTS | EV_RING);
  device.set_modem_lines(MS_DSR_ON);  // a ring ending is no ring
  EXPECT_EQ(comm.Event(), 0u);
}

TEST_F(TCommScriptedTest, LineErrorsMetByReadsAreLineEvents) {
  open_port();
  comm.SetEventMask(events_of({T_EV_BREAK, T_EV_ERR}));
  device.inject_line_errors(CE_BREAK);
  EXPECT_EQ(comm.ReadFromCOM(), 0x1010);
  device.inject_line_errors(CE_RXPARITY);
  EXPECT_EQ(comm.ReadFromCOM(), 0x1004);
  EXPECT_EQ(comm.Event(), EV_BREAK | EV_ERR);
  device.inject_line_errors(CE_RXOVER);  // no line-status error
  comm.ReadFromCOM();
  EXPECT_EQ(comm.Event(), 0u);
}

TEST_F(TCommScriptedTest, NoWaitWithoutEventsOrWhileClosed) {
  comm.SetEventMask(events_of({T_EV_CTS}));
  device.set_modem_lines(MS_CTS_ON);
  EXPECT_EQ(comm.Event(), 0u);  // closed: stored, nothing armed
  open_port();                  // the open arms the stored set
  device.set_modem_lines(0);
  EXPECT_EQ(comm.Event(), EV_CTS);
  comm.SetEventMask(0);
  device.set_modem_lines(MS_CTS_ON);
  EXPECT_EQ(comm.Event(), 0u);
  EXPECT_EQ(comm.WaitCommEvent(), 0u);
  comm.ExitCOM();
  EXPECT_EQ(comm.Event(), 0u);
  EXPECT_TRUE(box_texts().empty());
}

}  // namespace

namespace {

TEST_F(TCommScriptedTest, DeviceThatIsGoneShowsOneBoxAndThePortCountsAsClosed) {
  open_port();
  device.fail(ScriptedSerialDevice::Call::LineErrors, EIO);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(comm.ReadFromCOM(), nothing);
  EXPECT_FALSE(comm.COM_INITIALISIERT());
  const std::uint8_t byte = 0x0D;
  EXPECT_EQ(comm.WriteBufferToCOM(&byte, 1), 0);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Input/output error"});
  comm.ExitCOM();  // gives the device up, without writing settings into it
  EXPECT_EQ(device.calls(ScriptedSerialDevice::Call::Close), 1);
  EXPECT_EQ(drain(comm), std::vector<std::uint32_t>{monitor_close | 4800});
  device.fail(ScriptedSerialDevice::Call::LineErrors, 0);
  ASSERT_TRUE(comm.InitCOM());  // a device that is back opens again
  EXPECT_TRUE(comm.COM_INITIALISIERT());
}

// A port whose open fails with an error that reads as "gone" (a COM port without its UART gives
// EIO, a pseudo-terminal whose master closed ENXIO) shows a box at every try, and the next
// open that works gives an open port.
TEST_F(TCommScriptedTest, FailedOpenWithAGoneErrorLeavesTheNextOpenWorking) {
  comm.SetComPortNr(3);
  for (int error : {EIO, ENXIO}) {
    device.fail(ScriptedSerialDevice::Call::Open, error);
    EXPECT_EQ(comm.InitCOM(), 0) << error;
    EXPECT_EQ(comm.InitCOM(), 0) << error;
  }
  EXPECT_EQ(box_texts(),
            (std::vector<std::string>{"Input/output error", "Input/output error",
                                      "No such device or address", "No such device or address"}));
  device.fail(ScriptedSerialDevice::Call::Open, 0);
  ASSERT_EQ(comm.InitCOM(), word_true);
  EXPECT_TRUE(comm.COM_INITIALISIERT());
  EXPECT_EQ(drain(comm), std::vector<std::uint32_t>{monitor_open | 4800});
}

// Whichever call meets a device that is gone first shows its one box, writes as well as
// reads and the modem lines; every call after it finds the port closed and shows none.
TEST_F(TCommScriptedTest, DeviceThatIsGoneShowsOneBoxWhicheverCallMeetsItFirst) {
  using Call = ScriptedSerialDevice::Call;
  const std::uint8_t telegram[2] = {0x0D, 0x00};
  const std::function<void()> calls[] = {
      [&] { comm.WriteBufferToCOM(telegram, 2); },
      [&] { comm.WriteToCOM(0x0D); },
      [&] { comm.ReadFromCOM(); },
      [&] { comm.CTS(); },
  };
  struct FirstCall {
    const char* name;
    std::size_t meets;  // index into calls
    bool flow_control;
  };
  const FirstCall cases[] = {
      {"whole-buffer write", 0, false}, {"byte-mode write", 0, true},
      {"one-byte write", 1, false},     {"read", 2, false},
      {"modem lines", 3, false},
  };
  for (const FirstCall& c : cases) {
    dialog_seam::Reset();
    dialog_seam::AnswerBoxes([](const dialog_seam::ShownBox&) { return mrOk; });
    comm.SetRtsFlowControl(c.flow_control);
    open_port();
    for (Call call : {Call::Write, Call::LineErrors, Call::ModemStatus}) device.fail(call, EIO);
    calls[c.meets]();
    EXPECT_FALSE(comm.COM_INITIALISIERT()) << c.name;
    for (int round = 0; round < 3; ++round) {
      for (const auto& call : calls) call();
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Input/output error"}) << c.name;
    comm.ExitCOM();
    for (Call call : {Call::Write, Call::LineErrors, Call::ModemStatus}) device.fail(call, 0);
  }
}

// The unit's error box for a failing call.
TEST(CommShowSysError, OneModalErrorBoxWithTheSystemsText) {
  dialog_seam::Reset();
  dialog_seam::AnswerBoxes([](const dialog_seam::ShownBox&) { return mrOk; });
  ShowSysError(EACCES);
  ShowSysError(123456);
  const auto& boxes = dialog_seam::ShownBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Permission denied");
  EXPECT_EQ(boxes[0].type, mtError);
  EXPECT_EQ(boxes[0].buttons, TMsgDlgButtons{mbOK});
  EXPECT_EQ(boxes[1].text, "\"GetLastError\": 123456");
  dialog_seam::Reset();
}

TEST(CommShowSysError, TimersRunWhileTheBoxIsOpen) {
  dialog_seam::Reset();
  // The box is answered only if the timer never gets to close it.
  dialog_seam::AnswerBoxes([](const dialog_seam::ShownBox&) { return mrOk; }, 10000);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] {
    if (++ticks != 3) return;
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
  });
  timer.start(5);
  ShowSysError(EIO);
  EXPECT_GE(ticks, 3);
  dialog_seam::Reset();
}

}  // namespace
