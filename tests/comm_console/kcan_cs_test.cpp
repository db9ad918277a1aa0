// KCanCS, the telegram driver: opening at the optical interface's line settings, telegram
// boundaries by count, pause and idle polls, frames to and from telegrams, sending.
#include "comm/kcan_cs.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/cs_telegram.h"
#include "tests/support/can_frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/test_clock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Call = ScriptedSerialDevice::Call;

// Ten bytes followed by their right sum.
Bytes telegram_of(Bytes ten) {
  ten.resize(cs_telegram_size);
  cs_set_checksum(ten.data());
  return ten;
}

// A read of GERAETE_ID from ComfortSoft (0x680) to the boiler (0x180).
const Bytes read_request = telegram_of({0x0D, 0x00, 0x03, 0x01, 0x00, 0x0B, 0, 0, 0, 0});
// A response from the boiler to ComfortSoft.
const Bytes response = telegram_of({0x03, 0x00, 0x0D, 0x02, 0x00, 0x0B, 0x80, 0x12, 0, 0});

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

// KCanCS on a scripted device, with a line clock and sleeps that the test controls.
class KCanCSScriptedTest : public testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<ScriptedSerialDevice>();
    device = owned.get();
    driver = std::make_unique<KCanCS>(std::move(owned));
    clock.Set(100'000);
    driver->SetClock(clock);
    ASSERT_TRUE(driver->Init("COM3"));
    ASSERT_TRUE(driver->IsOpen());
  }

  // Queues the bytes and makes one ReceiveTelegram call: the telegram it gave, or empty.
  Bytes receive(const Bytes& bytes = {}) {
    device->queue_input(bytes);
    Bytes telegram(cs_telegram_size);
    if (!driver->ReceiveTelegram(telegram.data())) return {};
    return telegram;
  }

  TestClock clock{TestClock::Readings::standing};
  ScriptedSerialDevice* device;  // owned by driver
  std::unique_ptr<KCanCS> driver;
};

TEST_F(KCanCSScriptedTest, InitOpensAtTwoThousandFourHundredEvenTwoStopBitsWritingNothing) {
  SerialSettings expected;
  expected.baudrate = 2400;
  expected.parity = 2;
  expected.stop_bits = 2;
  expected.dtr = 0;
  expected.rts = true;
  expected.rts_cts_flow = false;
  ASSERT_FALSE(device->configurations().empty());
  EXPECT_EQ(device->configurations().back(), expected);
  EXPECT_FALSE(device->dtr());
  EXPECT_TRUE(device->rts());
  EXPECT_EQ(driver->ComPortNr, 3);
  EXPECT_STREQ(driver->KCanDriver::DeviceName, "com3");
  EXPECT_TRUE(device->written().empty());
  EXPECT_EQ(device->calls(Call::Write), 0);
}

TEST_F(KCanCSScriptedTest, InitClearsTheCheckAndAPartialTelegram) {
  driver->CheckLeadingCR = true;
  EXPECT_TRUE(receive(slice(read_request, 0, 5)).empty());
  ASSERT_EQ(driver->LineLength(), 5);

  ASSERT_TRUE(driver->Init("COM3"));
  EXPECT_FALSE(driver->CheckLeadingCR);
  EXPECT_EQ(driver->LineLength(), 0);
  // Without the check a telegram that does not begin with 0x0D is taken.
  EXPECT_EQ(receive(response), response);
}

// The port number after "com", and what happens to one that does not fit a port.
struct ComNumberCase {
  const char* name;
  std::int32_t port_number;
};

void PrintTo(const ComNumberCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class KCanCSComNumberTest : public testing::TestWithParam<ComNumberCase> {};

TEST_P(KCanCSComNumberTest, SetsThePortNumberAfterCom) {
  auto owned = std::make_unique<ScriptedSerialDevice>();
  KCanCS driver(std::move(owned));
  testing::internal::CaptureStdout();
  driver.Init(GetParam().name);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(driver.ComPortNr, GetParam().port_number);
}

INSTANTIATE_TEST_SUITE_P(Names, KCanCSComNumberTest,
                         testing::Values(ComNumberCase{"COM5", 5}, ComNumberCase{"cOm0x0c", 12},
                                         ComNumberCase{"Com$f", 15},
                                         ComNumberCase{"COM16", 0},  // not a port: kept 0
                                         ComNumberCase{"COM", 0}, ComNumberCase{"pts/4", 0},
                                         // Would be 3 if the number were cut to 32 bits.
                                         ComNumberCase{"COM4294967299", 0}));

// No port ends up open: no name and no port number, or a port whose settings it refuses
// (it is closed again). Init says so instead of reporting a telegram line that is not there.
struct NoPortCase {
  const char* what;
  const char* name;
  bool settings_refused;
};

void PrintTo(const NoPortCase& c, std::ostream* out) { *out << c.what; }

class KCanCSNoPortTest : public testing::TestWithParam<NoPortCase> {};

TEST_P(KCanCSNoPortTest, InitFailsWhenNoPortIsOpen) {
  auto owned = std::make_unique<ScriptedSerialDevice>();
  if (GetParam().settings_refused) owned->fail(Call::Configure, EINVAL);
  KCanCS driver(std::move(owned));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(driver.Init(GetParam().name));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(driver.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, KCanCSNoPortTest,
                         testing::Values(NoPortCase{"no name", nullptr, false},
                                         NoPortCase{"empty name", "", false},
                                         NoPortCase{"settings refused", "COM3", true}));

TEST_F(KCanCSScriptedTest, TakesTelegramsWithARightSumAndDropsAWrongGroupWhole) {
  Bytes wrong = read_request;
  wrong[11] ^= 0x01;
  EXPECT_EQ(receive(read_request), read_request);
  EXPECT_TRUE(receive(wrong).empty());
  EXPECT_EQ(driver->LineLength(), 0);
  // A wrong group followed by a right one: the right one comes whole.
  EXPECT_EQ(receive(join({wrong, response})), response);

  // One stray byte in front: the group of 12 it starts has a wrong sum and goes, and there is
  // no search for the telegram that begins inside it; its last byte is the start of the next.
  Bytes stray_first = join({{0x42}, read_request});
  ASSERT_FALSE(cs_checksum_ok(stray_first.data()));
  EXPECT_TRUE(receive(stray_first).empty());
  EXPECT_EQ(driver->LineLength(), 1);
}

TEST_F(KCanCSScriptedTest, ThirteenthByteInARowStartsTheNextTelegram) {
  EXPECT_EQ(receive(join({read_request, slice(response, 0, 1)})), read_request);
  EXPECT_TRUE(receive().empty());
  EXPECT_EQ(driver->LineLength(), 1);
  EXPECT_EQ(receive(slice(response, 1, 11)), response);
}

// Bytes in front of a telegram, with the leading-0x0D check on or off.
struct LeadingCase {
  const char* what;
  bool check;
  Bytes input;
  Bytes expected;  // empty: no telegram
};

void PrintTo(const LeadingCase& c, std::ostream* out) { *out << c.what; }

class KCanCSLeadingTest : public KCanCSScriptedTest,
                          public testing::WithParamInterface<LeadingCase> {};

TEST_P(KCanCSLeadingTest, TakesWhatTheCheckLetsThrough) {
  driver->CheckLeadingCR = GetParam().check;
  EXPECT_EQ(receive(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KCanCSLeadingTest,
    testing::Values(LeadingCase{"check_drops_bytes_before_0x0D", true,
                                join({{0x01, 0x55, 0xAA}, read_request}), read_request},
                    LeadingCase{"check_refuses_a_telegram_without_0x0D", true, response, {}},
                    LeadingCase{"no_check_takes_any_right_sum", false, response, response},
                    LeadingCase{"no_check_counts_bytes_before_0x0D",
                                false,
                                join({{0x01, 0x55, 0xAA}, read_request}),
                                {}}),
    [](const testing::TestParamInfo<LeadingCase>& param_info) { return param_info.param.what; });

// A pause of more than 50 ms inside a telegram drops what came before it, and the bytes after
// it start a group of their own. `follow` begins with the last 7 bytes of read_request, so a
// pause of exactly 50 ms completes read_request instead.
TEST_F(KCanCSScriptedTest, PauseOfMoreThanFiftyMsStartsANewGroup) {
  const Bytes follow = telegram_of(join({slice(read_request, 5, 7), {0x01, 0x02, 0x03}}));
  struct Case {
    std::int32_t pause_ms;
    Bytes expected;
  };
  for (const Case& c : {Case{50, read_request}, Case{51, follow}}) {
    SCOPED_TRACE(c.pause_ms);
    ASSERT_TRUE(driver->Init("COM3"));
    clock.Advance(1000);
    EXPECT_TRUE(receive(slice(read_request, 0, 5)).empty());
    clock.Advance(c.pause_ms);
    EXPECT_EQ(receive(follow), c.expected);
  }
}

TEST_F(KCanCSScriptedTest, MoreThanTwoHundredIdlePollsDropAPartialTelegram) {
  for (int idle_polls : {200, 201}) {
    SCOPED_TRACE(idle_polls);
    ASSERT_TRUE(driver->Init("COM3"));
    // The line clock stands still, so only the count of idle polls can end the line.
    device->queue_input(slice(read_request, 0, 5));
    for (int poll = 0; poll < idle_polls; ++poll) EXPECT_TRUE(receive().empty());
    EXPECT_EQ(receive(slice(read_request, 5, 7)).empty(), idle_polls > 200);
  }
}

TEST_F(KCanCSScriptedTest, IdlePollsCountFromTheLastEmptyLine) {
  // 150 idle polls, a telegram, then 150 more with a new partial one: the count started again.
  EXPECT_TRUE(receive(slice(read_request, 0, 5)).empty());
  for (int poll = 1; poll < 150; ++poll) receive();
  EXPECT_EQ(receive(slice(read_request, 5, 7)), read_request);
  EXPECT_TRUE(receive().empty());  // an idle poll with an empty line resets the count
  EXPECT_TRUE(receive(slice(response, 0, 5)).empty());
  for (int poll = 1; poll < 150; ++poll) receive();
  EXPECT_EQ(receive(slice(response, 5, 7)), response);
}

TEST_F(KCanCSScriptedTest, IdlePollSleepsTwoMsWithAnEmptyLineAndOneWithAPartialTelegram) {
  receive();
  EXPECT_EQ(clock.Timeouts(), (std::vector<int>{1, 1}));
  clock.ClearWaits();
  receive(slice(read_request, 0, 5));
  EXPECT_EQ(clock.Timeouts(), (std::vector<int>{1}));
}

TEST_F(KCanCSScriptedTest, LineErrorDropsAPartialTelegram) {
  EXPECT_TRUE(receive(slice(read_request, 0, 5)).empty());
  device->inject_line_errors(CE_FRAME);
  EXPECT_TRUE(receive(slice(read_request, 5, 7)).empty());
  EXPECT_EQ(driver->LineLength(), 7);
  EXPECT_TRUE(receive(slice(response, 0, 5)).empty());  // 7 + 5 bytes: a wrong group
  EXPECT_EQ(driver->LineLength(), 0);
}

TEST_F(KCanCSScriptedTest, ReceiveTurnsATelegramIntoAStampedFrame) {
  device->queue_input(read_request);
  KCanFrame frame;
  ASSERT_TRUE(driver->Receive(frame));
  EXPECT_EQ(frame.id, 0x680u);
  EXPECT_EQ(frame.len, 7);
  EXPECT_EQ(frame.data[0], 0x31);
  EXPECT_EQ(frame.data[2], 0x0B);
  EXPECT_GT(frame.day, 9000u);  // days since 2000: any date after 2024

  KCanFrame untouched = MakeFrame(0x123, {1, 2});
  EXPECT_FALSE(driver->Receive(untouched));
  EXPECT_EQ(untouched.id, 0x123u);
  EXPECT_EQ(untouched.len, 2);
}

TEST_F(KCanCSScriptedTest, ReceiveOfATelegramThatIsNoFrameGivesLengthZero) {
  // Right sum, but a sender group of 16 or more is no CAN id.
  const Bytes no_frame = telegram_of({0x1D, 0x00, 0x03, 0x01, 0x00, 0x0B, 0, 0, 0, 0});
  device->queue_input(no_frame);
  KCanFrame frame = MakeFrame(0x680, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_TRUE(driver->Receive(frame));
  EXPECT_EQ(frame.len, 0);
}

TEST_F(KCanCSScriptedTest, SendWritesTheFramesTelegram) {
  KCanFrame frame = MakeFrame(0x680, {0x31, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00});
  EXPECT_TRUE(driver->Send(frame));
  EXPECT_EQ(device->written(), read_request);
  EXPECT_EQ(device->write_calls(), std::vector<int>{12});
}

TEST_F(KCanCSScriptedTest, SendOfAFrameWithoutATelegramFormWritesNothing) {
  for (const KCanFrame& frame : {MakeFrame(0x680, {0x31, 0x00, 0x0B, 0x00, 0x00, 0x00}),
                                 MakeFrame(0x800, {0x31, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00})}) {
    EXPECT_FALSE(driver->Send(frame));
  }
  EXPECT_EQ(device->calls(Call::Write), 0);
  EXPECT_TRUE(device->written().empty());
}

TEST_F(KCanCSScriptedTest, SendTelegramClearsTheLineWhetherOrNotTheWriteWorks) {
  for (int error : {0, EIO}) {
    SCOPED_TRACE(error);
    device->fail(Call::Write, error);
    EXPECT_TRUE(receive(slice(response, 0, 5)).empty());
    ASSERT_EQ(driver->LineLength(), 5);
    testing::internal::CaptureStdout();
    EXPECT_EQ(driver->SendTelegram(read_request.data()), error == 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(driver->LineLength(), 0);
    EXPECT_EQ(printed, error == 0 ? "" : "Input/output error\n");
  }
  EXPECT_EQ(device->write_calls(), (std::vector<int>{12, 12}));
  EXPECT_EQ(device->written(), read_request);
}

TEST_F(KCanCSScriptedTest, ShortWriteIsAFailedSend) {
  device->set_write_limit(7);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(driver->SendTelegram(read_request.data()));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(device->written(), slice(read_request, 0, 7));
}

// KCanCS on a real pseudo-terminal pair.
class KCanCSPtyTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  // A pseudo-terminal drops the parity flag, which the C library reports as EINVAL when the
  // port's settings are written once more on closing.
  void TearDown() override {
    testing::internal::CaptureStdout();
    driver.Close();
    testing::internal::GetCapturedStdout();
  }

  // Polls ReceiveTelegram for at most timeout_ms: the telegram, or empty.
  Bytes receive_within(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    Bytes telegram(cs_telegram_size);
    while (std::chrono::steady_clock::now() < deadline) {
      if (driver.ReceiveTelegram(telegram.data())) return telegram;
    }
    return {};
  }

  PtyPair pty;
  KCanCS driver;
};

TEST_F(KCanCSPtyTest, LineSettingsReadBackFromTheTerminal) {
  ScopedEnv com("COM9", pty.slave_path().c_str());
  ASSERT_TRUE(driver.Init("COM9"));
  const termios settings = pty.slave_settings();
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B2400));
  EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B2400));
  // Even parity: a pseudo-terminal keeps PARODD but not PARENB, so the written code is read too.
  EXPECT_FALSE(settings.c_cflag & PARODD);
  EXPECT_EQ(driver.Dcb.parity, 2);
  EXPECT_TRUE(settings.c_cflag & CSTOPB);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(settings.c_cflag & CRTSCTS);
  // Opening wrote nothing.
  EXPECT_TRUE(pty.read_until_quiet(50, 200).empty());
}

TEST_F(KCanCSPtyTest, TelegramsBothWaysByShortName) {
  ASSERT_TRUE(driver.Init(pty.slave_name().c_str()));
  ASSERT_TRUE(driver.IsOpen());

  Bytes wrong = response;
  wrong[10] ^= 0x01;
  ASSERT_TRUE(pty.write(join({wrong, read_request, response})));
  EXPECT_EQ(receive_within(2000), read_request);
  EXPECT_EQ(receive_within(2000), response);

  EXPECT_TRUE(driver.SendTelegram(response.data()));
  EXPECT_EQ(pty.read_exactly(12, 2000), response);
}

TEST_F(KCanCSPtyTest, InitFailsWhenThePortDoesNotOpen) {
  ScopedEnv com("COM9", "/dev/pts/no-such-terminal");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(driver.Init("COM9"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No such file or directory\n");
  EXPECT_FALSE(driver.IsOpen());
}

}  // namespace
