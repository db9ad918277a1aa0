// The SLCAN adapter driver: its set-up, the frame lines both ways, the acknowledgement of the
// last sent frame, the simulated adapter's version answer and its trace lines. The dialogue
// runs on a pseudo-terminal against an adapter stand-in; failing calls on a scripted device.
#include "comm/kcan232.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/wait_clock.h"
#include "protocol/day_time.h"
#include "tests/support/borrowed_serial_device.h"
#include "tests/support/can_frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/slcan_adapter_standin.h"
#include "tests/support/stop_test_process.h"
#include "tests/support/test_clock.h"
#include "tests/support/version_flood.h"

namespace {

using Call = ScriptedSerialDevice::Call;

void expect_same_frame(const KCanFrame& got, const KCanFrame& want) {
  EXPECT_EQ(got.id, want.id);
  ASSERT_EQ(got.len, want.len);
  for (int i = 0; i < want.len; ++i) EXPECT_EQ(got.data[i], want.data[i]) << "byte " << i;
}

// A KCan232 on a pseudo-terminal that the port name COM7 leads to; its pauses are recorded
// instead of slept, and its line's time stands still but for the test's own steps, so that
// the gap rule sees exactly those.
class KCan232PtyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    clock.SetOnWait([this](int ms) {
      pauses.push_back(ms);
      if (on_pause) on_pause(ms);
    });
    driver.SetClock(clock);
  }

  void open(bool simulation) {
    driver.Simulation = simulation;
    ASSERT_TRUE(driver.Init("COM7"));
    ASSERT_TRUE(driver.IsOpen());
    adapter.take_written();  // the set-up, looked at by its own test
    pauses.clear();
  }

  // The adapter sends bytes; returns once all of them wait for the driver.
  void deliver(const std::string& bytes) {
    ASSERT_TRUE(adapter.reply(bytes));
    ASSERT_TRUE(pty.wait_slave_queued(bytes.size(), 1000));
  }

  // Every frame that Receive hands out from what waits now.
  std::vector<KCanFrame> receive_all() {
    std::vector<KCanFrame> frames;
    KCanFrame frame;
    for (int calls = 0; calls < 100 && driver.Receive(frame); ++calls) frames.push_back(frame);
    return frames;
  }

  PtyPair pty;
  ScopedEnv com7{"COM7", pty.slave_path().c_str()};
  std::vector<int> pauses;
  std::function<void(int)> on_pause;
  TestClock clock{TestClock::Readings::standing};
  KCan232 driver;
  SlcanAdapterStandin adapter{pty};
};

TEST_F(KCan232PtyTest, SetUpGoesOutPieceByPieceEachFollowedByItsPause) {
  std::vector<std::string> written_before_pause;
  on_pause = [&](int) { written_before_pause.push_back(adapter.take_written(5)); };
  ASSERT_TRUE(driver.Init("COM7"));
  EXPECT_EQ(written_before_pause,
            (std::vector<std::string>{"\r", "C\r", "X1\r", "V\r", "S1\r", "O\r"}));
  EXPECT_EQ(pauses, std::vector<int>(6, 100));
  EXPECT_EQ(driver.ComPortNr, 7);

  const termios line = pty.slave_settings();
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
  EXPECT_NE(line.c_cflag & CSTOPB, 0u);  // stop-bits code 1
  EXPECT_EQ(line.c_cflag & PARENB, 0u);
  EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
}

TEST_F(KCan232PtyTest, SimulationSendsNoSetUp) {
  driver.Simulation = true;
  ASSERT_TRUE(driver.Init("COM7"));
  EXPECT_EQ(adapter.take_written(), "");
  EXPECT_TRUE(pauses.empty());
}

TEST_F(KCan232PtyTest, AdapterAnswersThatAreNoFramesAreDropped) {
  open(false);
  deliver("\r\r\aV1013\r\r\r");
  EXPECT_TRUE(receive_all().empty());
  EXPECT_EQ(adapter.take_written(), "");  // the version reply is not answered
  EXPECT_EQ(driver.LineLength(), 0);
}

struct LineCase {
  KCanFrame frame;
  const char* line;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class KCan232FrameLineTest : public KCan232PtyTest, public testing::WithParamInterface<LineCase> {};

TEST_P(KCan232FrameLineTest, FrameGoesOutAsItsLineAndComesBackFromIt) {
  open(false);
  ASSERT_TRUE(driver.Send(GetParam().frame));
  EXPECT_EQ(adapter.read_line(), GetParam().line);

  std::uint32_t day = 0, before = 0, after = 0;
  now_day_ms(day, before);
  deliver(GetParam().line);
  const auto frames = receive_all();
  now_day_ms(day, after);
  ASSERT_EQ(frames.size(), 1u);
  expect_same_frame(frames[0], GetParam().frame);
  EXPECT_EQ(frames[0].day, day);
  EXPECT_GE(frames[0].ms, before);  // stamped when it came
  EXPECT_LE(frames[0].ms, after);
}

KCanFrame remote_frame() {
  KCanFrame frame = MakeFrame(0x180, {});
  frame.id |= KCanFrame::remote_flag;
  return frame;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KCan232FrameLineTest,
    testing::Values(LineCase{MakeFrame(0x180, {0xD2, 0x00, 0xFA, 0x00, 0x0C, 0x00, 0xD7}),
                             "t1807D200FA000C00D7\r"},
                    LineCase{MakeFrame(KCanFrame::extended_flag | 0x1C000000, {}), "T1C0000000\r"},
                    LineCase{remote_frame(), "r1800\r"},
                    LineCase{MakeFrame(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8}),
                             "t7FF80102030405060708\r"}));

TEST_F(KCan232PtyTest, ReceivedLinesAreCutOutOfWhatSurroundsThem) {
  open(false);
  // Noise before the frame letter, lower-case digits, a broken line, a line of 38 characters.
  deliver("xx12 t1a02ab01\rt18\rzzt1801AA\rt18080102030405060708FFFFFFFFFFFFFFFF\r");
  const auto frames = receive_all();
  ASSERT_EQ(frames.size(), 3u);
  expect_same_frame(frames[0], MakeFrame(0x1A0, {0xAB, 0x01}));
  expect_same_frame(frames[1], MakeFrame(0x180, {0xAA}));
  expect_same_frame(frames[2], MakeFrame(0x180, {1, 2, 3, 4, 5, 6, 7, 8}));
}

// While no send waits for its acknowledgement, a 'z' or 'Z' is an ordinary character: after
// the frame's data it is left unread, as other trailing characters are.
TEST_F(KCan232PtyTest, AcknowledgementLettersInALineAreOrdinaryWhileNoSendWaits) {
  open(false);
  deliver("t1801AAZZ\rt6802BBCCz\r");
  auto frames = receive_all();
  ASSERT_EQ(frames.size(), 2u);
  expect_same_frame(frames[0], MakeFrame(0x180, {0xAA}));
  expect_same_frame(frames[1], MakeFrame(0x680, {0xBB, 0xCC}));

  // Nor once the last send has been acknowledged.
  ASSERT_TRUE(driver.Send(MakeFrame(0x180, {0x01})));
  EXPECT_EQ(adapter.read_line(), "t180101\r");
  deliver("z\r");
  ASSERT_EQ(receive_all().size(), 1u);
  deliver("t1801AAz\r");
  frames = receive_all();
  ASSERT_EQ(frames.size(), 1u);
  expect_same_frame(frames[0], MakeFrame(0x180, {0xAA}));
}

class KCan232AckTest : public KCan232PtyTest, public testing::WithParamInterface<const char*> {};

TEST_P(KCan232AckTest, AcknowledgementHandsBackTheSentFrameOnce) {
  open(false);
  deliver(GetParam());
  EXPECT_TRUE(receive_all().empty());  // nothing was sent yet

  const KCanFrame sent = MakeFrame(0x680, {0x31, 0x00, 0xFA, 0x00, 0x0C});
  std::uint32_t day = 0, before = 0, after = 0;
  now_day_ms(day, before);
  ASSERT_TRUE(driver.Send(sent));
  now_day_ms(day, after);
  EXPECT_EQ(adapter.read_line(), "t68053100FA000C\r");

  system_wait_clock().Sleep(20);  // an answer stamped on arrival would now be later than the send
  deliver(GetParam());
  const auto frames = receive_all();
  ASSERT_EQ(frames.size(), 1u);
  expect_same_frame(frames[0], sent);
  EXPECT_EQ(frames[0].day, day);
  EXPECT_GE(frames[0].ms, before);
  EXPECT_LE(frames[0].ms, after);

  deliver(GetParam());
  EXPECT_TRUE(receive_all().empty());  // a second acknowledgement has nothing to hand back
}

INSTANTIATE_TEST_SUITE_P(Letters, KCan232AckTest, testing::Values("z\r", "Z\r"));

TEST_F(KCan232PtyTest, RefusalBetweenSendAndAcknowledgementLeavesNothingToHandBack) {
  open(false);
  const KCanFrame sent = MakeFrame(0x180, {0x01});
  ASSERT_TRUE(driver.Send(sent));
  deliver("\r");  // an empty answer line changes nothing
  deliver("z\r");
  EXPECT_EQ(receive_all().size(), 1u);

  ASSERT_TRUE(driver.Send(sent));
  deliver("\a\r");  // BEL: the adapter refused
  deliver("z\r");
  EXPECT_TRUE(receive_all().empty());
}

// What waits half received in the driver's line when a frame is sent, and what the adapter
// writes after it, a chunk later: the rest of that line (none, or a frame line begun anew,
// for a line that the adapter never finishes), then the acknowledgement.
struct HalfLineCase {
  const char* half;
  const char* rest;
  bool frame_line;  // the half is a frame line begun, whose rest gives `received`
  KCanFrame received;
  const char* ack = "z\r";
};

void PrintTo(const HalfLineCase& c, std::ostream* out) { *out << '"' << c.half << '"'; }

class KCan232HalfLineTest : public KCan232PtyTest,
                            public testing::WithParamInterface<HalfLineCase> {};

TEST_P(KCan232HalfLineTest, SendKeepsABegunFrameLineAndDropsAnyOtherHalfLine) {
  open(false);
  deliver(GetParam().half);
  EXPECT_TRUE(receive_all().empty());
  ASSERT_GT(driver.LineLength(), 0);  // the half line waits in the driver

  const KCanFrame sent = MakeFrame(0x680, {0x31, 0x00, 0xFA, 0x00, 0x0C});
  ASSERT_TRUE(driver.Send(sent));
  EXPECT_EQ(adapter.read_line(), "t68053100FA000C\r");
  constexpr int usb_chunk_ms = 16;
  clock.Advance(usb_chunk_ms);
  deliver(std::string(GetParam().rest) + GetParam().ack);

  const auto frames = receive_all();
  ASSERT_EQ(frames.size(), GetParam().frame_line ? 2u : 1u);
  if (GetParam().frame_line) expect_same_frame(frames[0], GetParam().received);
  expect_same_frame(frames.back(), sent);  // the acknowledgement still hands back the send

  clock.Advance(usb_chunk_ms);
  deliver(GetParam().ack);
  EXPECT_TRUE(receive_all().empty());  // one that no send waits for gives no old request
}

KCanFrame extended_remote_frame(std::uint32_t id) {
  KCanFrame frame = MakeFrame(KCanFrame::extended_flag | id, {});
  frame.id |= KCanFrame::remote_flag;
  return frame;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KCan232HalfLineTest,
    testing::Values(HalfLineCase{"t1807D2", "00FA000C00D7\r", true,
                                 MakeFrame(0x180, {0xD2, 0x00, 0xFA, 0x00, 0x0C, 0x00, 0xD7})},
                    HalfLineCase{"T1C00", "00001AA\r", true,
                                 MakeFrame(KCanFrame::extended_flag | 0x1C000000, {0xAA})},
                    HalfLineCase{"r", "1800\r", true, remote_frame()},
                    HalfLineCase{"R12345", "6780\r", true, extended_remote_frame(0x12345678)},
                    HalfLineCase{"zzt1801", "AA\r", true,
                                 MakeFrame(0x180, {0xAA})},  // noise went at the t
                    // Frame lines begun and never finished: the acknowledgement ends them.
                    HalfLineCase{"t18", "", false, {}},           // a stray letter, then noise
                    HalfLineCase{"t1807920", "", false, {}},      // an adapter reset mid-line
                    HalfLineCase{"r", "", false, {}},             // a stray 'r'
                    HalfLineCase{"T1C", "", false, {}, "Z\r"},    // acknowledged with Z
                    HalfLineCase{"R1", "", false, {}},            // an extended remote frame
                    HalfLineCase{"t180", "t1807920", false, {}},  // and another after the send
                    HalfLineCase{"xx", "", false, {}},            // noise
                    HalfLineCase{"z", "", false, {}},             // a half acknowledgement
                    HalfLineCase{"V10", "", false, {}}));         // a half version reply

TEST_F(KCan232PtyTest, SimulationAnswersEveryVersionQuery) {
  open(true);
  deliver("V\r");
  EXPECT_TRUE(receive_all().empty());
  EXPECT_EQ(adapter.take_written(), "V1324\r");
  EXPECT_NE(std::find(pauses.begin(), pauses.end(), 10), pauses.end());

  deliver("C\rVV\rt1801AA\r");  // a frame line after the queries still comes through
  const auto frames = receive_all();
  ASSERT_EQ(frames.size(), 1u);
  expect_same_frame(frames[0], MakeFrame(0x180, {0xAA}));
  EXPECT_EQ(adapter.take_written(), "V1324\rV1324\r");
}

// The simulated adapter under a host that floods version queries and never reads: each
// answer's pause leaves more waiting, so the reading goes on; once its reader is told to end
// (the wake descriptor turns readable), Receive returns after the answer in hand. Passed when
// it read on through the flood and then returned without a frame.
StopTestResult read_a_flood_until_told_to_end() {
  PtyPair line;
  KCan232 driver;
  driver.Simulation = true;
  if (!line.ok() || !driver.Init(line.slave_name().c_str())) return StopTestResult::set_up_failed;
  WakeEvent wake;
  driver.SetIdleMode(KCanDriver::IdleMode::wait, wake.fd());
  VersionFlood host(line);
  // The flood has run a while before the reader starts: 300 ms of queries wait, whose answers
  // alone take the reader 18 s, so it reads on whatever pace the host keeps meanwhile.
  constexpr std::size_t flood_queued = 300 * VersionFlood::bytes_per_ms;
  if (!line.wait_slave_queued(flood_queued, 5000)) return StopTestResult::set_up_failed;
  std::atomic<bool> returned{false};
  bool received = true;
  std::thread reader([&] {
    KCanFrame frame;
    received = driver.Receive(frame);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const bool read_on = !returned;
  wake.Signal();
  reader.join();
  std::fprintf(stderr, "read on through the flood %d, received %d\n", read_on, received);
  return passed_if(read_on && !received);
}

// In a process of its own, so that a reading that never ends fails without hanging the rest.
TEST(KCan232VersionFlood, AReaderToldToEndStopsReadingAFlood) {
  expect_stop_test_passes(read_a_flood_until_told_to_end);
}

std::vector<std::string> output_lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  if (start < output.size()) lines.push_back(output.substr(start) + "(no line end)");
  return lines;
}

// "<word>: d.m.yyyy hh:mm:ss.mmm <line>", the time being today's.
void expect_trace_line(const std::string& line, const char* word, const char* text) {
  int mday = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, millis = 0, used = 0;
  const std::string format = std::string(word) + ": %d.%d.%d %2d:%2d:%2d.%3d %n";
  ASSERT_EQ(std::sscanf(line.c_str(), format.c_str(), &mday, &month, &year, &hour, &minute, &second,
                        &millis, &used),
            7)
      << line;
  EXPECT_EQ(line.substr(static_cast<std::size_t>(used)), text) << line;
  std::uint32_t day = 0, ms = 0;
  now_day_ms(day, ms);
  int today = 0, this_month = 0, this_year = 0;
  day_to_date(static_cast<int>(day), today, this_month, this_year);
  EXPECT_EQ(year, this_year) << line;
  EXPECT_LT(hour, 24);
  EXPECT_LT(minute, 60);
  EXPECT_LT(second, 60);
}

struct TraceCase {
  bool trace;
  bool simulation;
  bool printed;
};

void PrintTo(const TraceCase& c, std::ostream* out) {
  *out << "trace " << c.trace << " simulation " << c.simulation;
}

class KCan232TraceTest : public KCan232PtyTest, public testing::WithParamInterface<TraceCase> {};

TEST_P(KCan232TraceTest, SendAndReceiveArePrintedOnlyWithTraceInSimulation) {
  open(GetParam().simulation);
  driver.Trace = GetParam().trace;
  testing::internal::CaptureStdout();
  const bool sent = driver.Send(MakeFrame(0x180, {0xAA}));
  const std::string line = adapter.read_line();
  deliver("z\r");  // the acknowledgement prints nothing
  const auto acked = receive_all();
  deliver("t6802BBCC\r");
  const auto received = receive_all();
  const std::string output = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(sent);
  EXPECT_EQ(line, "t1801AA\r");
  EXPECT_EQ(acked.size(), 1u);
  EXPECT_EQ(received.size(), 1u);

  if (GetParam().printed) {
    const auto lines = output_lines(output);
    ASSERT_EQ(lines.size(), 2u) << output;
    expect_trace_line(lines[0], "send", "t1801AA");
    expect_trace_line(lines[1], "recv", "t6802BBCC");
  } else {
    EXPECT_EQ(output, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, KCan232TraceTest,
                         testing::Values(TraceCase{true, true, true}, TraceCase{true, false, false},
                                         TraceCase{false, true, false},
                                         TraceCase{false, false, false}));

// A device that hands everything to a scripted one but fails every write after the first
// `good_writes`.
class FailingLaterDevice final : public BorrowedSerialDevice {
 public:
  FailingLaterDevice(ScriptedSerialDevice& inner, int good_writes)
      : BorrowedSerialDevice(inner), good_writes_(good_writes) {}

  int write(const std::uint8_t* data, int count, int& written) override {
    if (good_writes_-- > 0) return BorrowedSerialDevice::write(data, count, written);
    written = 0;
    return EIO;
  }

 private:
  int good_writes_;
};

// A KCan232 on a scripted device; pauses recorded.
class KCan232ScriptedTest : public testing::Test {
 protected:
  void make_driver(std::unique_ptr<SerialDevice> port) {
    driver = std::make_unique<KCan232>(std::move(port));
    clock.SetOnWait([this](int ms) { pauses.push_back(ms); });
    driver->SetClock(clock);
  }
  void SetUp() override {
    auto scripted = std::make_unique<ScriptedSerialDevice>();
    device = scripted.get();
    make_driver(std::move(scripted));
  }

  ScopedEnv no_com3{"COM3", nullptr};
  ScriptedSerialDevice later_failing;  // behind a FailingLaterDevice, outlives the driver
  std::vector<int> pauses;
  TestClock clock{TestClock::Readings::real};
  ScriptedSerialDevice* device = nullptr;
  std::unique_ptr<KCan232> driver;
};

TEST_F(KCan232ScriptedTest, InitSetsTheAdapterLineAndOpensTheNamedPort) {
  ASSERT_TRUE(driver->Init("COM3"));
  EXPECT_EQ(device->opened_paths(), std::vector<std::string>{"/dev/ttyS2"});
  ASSERT_FALSE(device->configurations().empty());
  const SerialSettings want{115200, 8, 0, 1, 1, true, false};
  EXPECT_EQ(device->configurations().back(), want);
  EXPECT_STREQ(driver->KCanDriver::DeviceName, "com3");
  EXPECT_EQ(device->write_calls(), (std::vector<int>{1, 2, 3, 2, 3, 2}));
  const auto written = device->written();
  // An empty command, close the channel, received frames sent unasked, the version, 20 kbit/s,
  // open the channel.
  EXPECT_EQ(std::string(written.begin(), written.end()), "\rC\rX1\rV\rS1\rO\r");
}

struct PortNumberCase {
  const char* name;
  std::int32_t port_number;
};

void PrintTo(const PortNumberCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class KCan232PortNumberTest : public KCan232ScriptedTest,
                              public testing::WithParamInterface<PortNumberCase> {};

TEST_P(KCan232PortNumberTest, ComNameSetsThePortNumber) {
  driver->Init(GetParam().name);
  EXPECT_EQ(driver->ComPortNr, GetParam().port_number);
}

INSTANTIATE_TEST_SUITE_P(Names, KCan232PortNumberTest,
                         testing::Values(PortNumberCase{"COM3", 3}, PortNumberCase{"com$a", 10},
                                         PortNumberCase{"cOm0x0F", 15}, PortNumberCase{"COM16", 0},
                                         PortNumberCase{"COM-2", 0}, PortNumberCase{"COMx", 0},
                                         PortNumberCase{"pts/3", 0},
                                         // would wrap to 3 in 32 bits
                                         PortNumberCase{"com4294967299", 0}));

TEST_F(KCan232ScriptedTest, FailedSetUpWritesDoNotFailInit) {
  device->fail(Call::Write, EBUSY);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(driver->Init("COM3"));
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(device->write_calls().size(), 6u);  // every piece was tried
  EXPECT_EQ(pauses, std::vector<int>(6, 100));
  // One run of the same failure: printed once.
  EXPECT_EQ(output, "Device or resource busy\n");
}

TEST_F(KCan232ScriptedTest, PortThatDoesNotOpenFailsInitWithoutSetUp) {
  device->fail(Call::Open, ENOENT);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(driver->Init("COM3"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No such file or directory\n");
  EXPECT_EQ(device->calls(Call::Write), 0);
  EXPECT_TRUE(pauses.empty());
}

TEST_F(KCan232ScriptedTest, NoNameAndNoPortNumberIsNoAdapter) {
  EXPECT_FALSE(driver->Init(nullptr));
  EXPECT_FALSE(driver->Init(""));
  EXPECT_EQ(device->calls(Call::Open), 0);
  EXPECT_EQ(device->calls(Call::Write), 0);
}

TEST_F(KCan232ScriptedTest, PortThatRefusesItsSettingsIsClosedAgainAndNoAdapter) {
  device->fail(Call::Configure, EINVAL);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(driver->Init("COM3"));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(driver->IsOpen());
  EXPECT_EQ(device->calls(Call::Write), 0);
}

TEST_F(KCan232ScriptedTest, FailedWritesOfASendLeaveNothingToAcknowledge) {
  ScriptedSerialDevice& inner = later_failing;
  // Six set-up pieces, a frame's text; then its CR fails.
  make_driver(std::make_unique<FailingLaterDevice>(inner, 7));
  ASSERT_TRUE(driver->Init("COM3"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(driver->Send(MakeFrame(0x180, {0xAA})));
  EXPECT_EQ(inner.write_calls().size(), 7u);  // the text was written, the CR not
  inner.queue_input("z\r");
  KCanFrame frame;
  EXPECT_FALSE(driver->Receive(frame));

  EXPECT_FALSE(driver->Send(MakeFrame(0x180, {0xAA})));  // now the text fails
  inner.queue_input("z\r");
  EXPECT_FALSE(driver->Receive(frame));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(driver->SendTelegram(std::vector<std::uint8_t>(12, 0x0D).data()));
}

}  // namespace
