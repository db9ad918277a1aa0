// KComm on real pseudo-terminals: naming, line settings, reading and writing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "comm/kcomm.h"
#include "platform/monitor_code.h"
#include "platform/wait_clock.h"
#include "tests/comm/recording_kcomm.h"
#include "tests/support/pty_pair.h"

namespace {

// Polls ReadFromCOM until it hands out something, for at most timeout_ms.
std::int32_t read_next(KComm& port, int timeout_ms = 2000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::int32_t result = port.ReadFromCOM();
    if (result != read_nothing_waiting || std::chrono::steady_clock::now() > deadline)
      return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class KCommPtyTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  void TearDown() override { unsetenv("COM7"); }

  // Opens the pair's slave by its short name.
  void open_port() {
    port.SetDeviceName(pty.slave_name().c_str());
    ASSERT_LT(pty.slave_name().size(), 8u);
    ASSERT_TRUE(port.InitCOM());
    ASSERT_TRUE(port.IsOpen());
  }

  // True when a byte written through port arrives at pair.
  static bool reaches(KComm& port, PtyPair& pair) {
    if (!port.WriteToCOM('x')) return false;
    return pair.read_exactly(1, 500) == std::vector<std::uint8_t>{'x'};
  }

  PtyPair pty;
  RecordingKComm port;
};

TEST_F(KCommPtyTest, OpensByEachNamingForm) {
  // COMn through its environment variable.
  setenv("COM7", pty.slave_path().c_str(), 1);
  port.SetComPortNr(7);
  ASSERT_TRUE(port.InitCOM());
  EXPECT_TRUE(reaches(port, pty));
  port.ExitCOM();

  // A short name below /dev ("pts/N").
  port.SetComPortNr(0);
  unsetenv("COM7");
  open_port();
  EXPECT_TRUE(reaches(port, pty));
}

TEST_F(KCommPtyTest, NameOfEightOrMoreCharactersGivesWayToComPortNumber) {
  PtyPair other;
  ASSERT_TRUE(other.ok());
  setenv("COM7", pty.slave_path().c_str(), 1);
  port.SetComPortNr(7);
  port.SetDeviceName(other.slave_path().c_str());  // "/dev/pts/N": 10 characters or more
  ASSERT_TRUE(port.InitCOM());
  ASSERT_TRUE(port.IsOpen());
  EXPECT_TRUE(reaches(port, pty));
  EXPECT_TRUE(other.read_until_quiet(50).empty());
}

TEST_F(KCommPtyTest, LineSettingsReachTheDevice) {
  port.SetBaudrate(2400);
  open_port();
  termios line = pty.slave_settings();
  EXPECT_EQ(cfgetospeed(&line), B2400);
  EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t{CS8});
  EXPECT_EQ(line.c_cflag & (CSTOPB | CRTSCTS | PARODD | CMSPAR), 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u);

  // Parity, stop bits and flow control apply at once; a new rate at the next open.
  port.SetParity(1);  // odd: a pseudo-terminal keeps PARODD, though not PARENB
  port.SetStopBits(2);
  EXPECT_TRUE(port.SetRtsFlowControl(true));
  line = pty.slave_settings();
  EXPECT_EQ(line.c_cflag & (CSTOPB | CRTSCTS | PARODD), tcflag_t{CSTOPB | CRTSCTS | PARODD});
  port.SetParity(2);  // even
  port.SetBaudrate(115200);
  EXPECT_FALSE(port.IsOpen());
  ASSERT_TRUE(port.InitCOM());
  line = pty.slave_settings();
  EXPECT_EQ(cfgetospeed(&line), B115200);
  EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t{CS8});
  EXPECT_EQ(line.c_cflag & (CSTOPB | CRTSCTS | PARODD), tcflag_t{CSTOPB | CRTSCTS});
  EXPECT_EQ(port.Dcb.parity, 2);
}

TEST_F(KCommPtyTest, BytesComeOneByOneWithoutWaiting) {
  open_port();
  EXPECT_EQ(port.ReadFromCOM(), read_nothing_waiting);
  EXPECT_EQ(port.ReadFromCOM(), read_nothing_waiting);
  ASSERT_TRUE(pty.write(std::string_view("\x00\x0d\xaa\xff", 4)));
  EXPECT_EQ(read_next(port), 0x00);
  EXPECT_EQ(read_next(port), 0x0d);
  EXPECT_EQ(read_next(port), 0xaa);
  EXPECT_EQ(read_next(port), 0xff);
  EXPECT_EQ(port.ReadFromCOM(), read_nothing_waiting);
}

// A break that comes while the port is at rest makes its descriptor readable, and the first
// read after that wake reports it, not a later one (a loop waits again between reads that
// find nothing: up to a second at rest). The byte behind it comes next.
TEST_F(KCommPtyTest, BreakAtRestIsReportedByTheFirstReadAfterTheWake) {
  open_port();
  EXPECT_EQ(port.ReadFromCOM(), read_nothing_waiting);
  const int input = port.InputFd();
  ASSERT_FALSE(system_wait_clock().Readable(input));
  ASSERT_TRUE(pty.mark_break_in_input());
  ASSERT_TRUE(pty.write(std::string_view("x", 1)));
  ASSERT_TRUE(pty.wait_slave_queued(4, 2000));
  ASSERT_EQ(system_wait_clock().Wait({&input, 1}, {}, 10'000), 1);
  EXPECT_EQ(port.ReadFromCOM(), static_cast<std::int32_t>(read_line_error | CE_BREAK));
  EXPECT_EQ(port.ReadFromCOM(), 'x');
  EXPECT_EQ(port.ReadFromCOM(), read_nothing_waiting);
}

TEST_F(KCommPtyTest, HundredAndFiftyQueuedBytesComeInTwoRefills) {
  std::vector<std::uint8_t> sent(150);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7);
  open_port();
  ASSERT_TRUE(pty.write(sent));
  ASSERT_TRUE(pty.wait_slave_queued(150, 2000));
  port.codes.clear();

  std::vector<std::uint8_t> got;
  got.push_back(static_cast<std::uint8_t>(port.ReadFromCOM()));
  // The first refill takes a whole buffer, 100 bytes, and reports each.
  EXPECT_EQ(port.InCount, 100);
  ASSERT_EQ(port.codes.size(), 100u);
  for (int i = 1; i < 100; ++i) got.push_back(static_cast<std::uint8_t>(port.ReadFromCOM()));
  EXPECT_EQ(port.codes.size(), 100u);
  got.push_back(static_cast<std::uint8_t>(port.ReadFromCOM()));
  EXPECT_EQ(port.InCount, 50);
  for (int i = 101; i < 150; ++i) got.push_back(static_cast<std::uint8_t>(port.ReadFromCOM()));
  EXPECT_EQ(port.ReadFromCOM(), read_nothing_waiting);
  EXPECT_EQ(got, sent);
  ASSERT_EQ(port.codes.size(), 150u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(port.codes[i], monitor_byte_received | sent[i]) << i;
  }
}

TEST_F(KCommPtyTest, WritesReachThePeer) {
  open_port();
  const std::uint8_t telegram[12] = {0x0d, 0x00, 0x01, 0x80, 0x00, 0xfa,
                                     0x00, 0x0c, 0x00, 0x00, 0x00, 0xaa};
  EXPECT_TRUE(port.WriteBufferToCOM(telegram, 12));
  EXPECT_EQ(pty.read_exactly(12, 1000), std::vector<std::uint8_t>(telegram, telegram + 12));

  EXPECT_TRUE(port.SetRtsFlowControl(true));
  EXPECT_TRUE(port.WriteBufferToCOM(telegram, 12));
  EXPECT_EQ(pty.read_exactly(12, 1000), std::vector<std::uint8_t>(telegram, telegram + 12));
}

TEST_F(KCommPtyTest, WriteToComOfCarriageReturnWritesExactlyOneByte) {
  open_port();
  EXPECT_TRUE(port.WriteToCOM(0x0d));
  EXPECT_EQ(pty.read_until_quiet(100), std::vector<std::uint8_t>{0x0d});
}

TEST_F(KCommPtyTest, OpenAndCloseAreReportedAndThePortReopens) {
  port.SetBaudrate(9600);
  open_port();
  port.ExitCOM();
  EXPECT_FALSE(port.IsOpen());
  ASSERT_TRUE(port.InitCOM());
  EXPECT_TRUE(reaches(port, pty));
  port.ExitCOM();
  EXPECT_EQ(port.codes, (std::vector<std::uint32_t>{monitor_open | 9600, monitor_close | 9600,
                                                    monitor_open | 9600, monitor_byte_sent | 'x',
                                                    monitor_close | 9600}));
}

TEST_F(KCommPtyTest, PseudoTerminalHasNoModemLinesAndSaysNothingAboutIt) {
  open_port();
  testing::internal::CaptureStdout();
  EXPECT_EQ(port.GetCommModemStatus(), 0u);
  EXPECT_FALSE(port.CTS());
  EXPECT_EQ(port.ReadFromCOM(), read_nothing_waiting);  // no error counters: no line error either
  EXPECT_EQ(port.SendBreak(0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(KCommOpen, PortZeroWithoutNameOpensNothing) {
  RecordingKComm port;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(port.InitCOM());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(port.codes.empty());
}

TEST(KCommOpen, MissingDeviceFailsWithTheSystemText) {
  RecordingKComm port;
  port.SetDeviceName("nodev9");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(port.InitCOM());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No such file or directory\n");
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(port.codes.empty());
}

}  // namespace
