// KComm against a scripted device: the rules of its setters, the monitor codes in order, line
// errors, modem lines, breaks, short, slow and failing calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "comm/kcomm.h"
#include "platform/monitor_code.h"
#include "tests/comm/recording_kcomm.h"
#include "tests/support/test_clock.h"

namespace {

using Call = ScriptedSerialDevice::Call;
using Codes = std::vector<std::uint32_t>;

// Tests here start with a closed port unless they call open_port, so the ones about closed
// behaviour can use the port as it comes.
class KCommScriptedTest : public testing::Test, protected ScriptedPort {
 protected:
  // Opens the port on "COM3" and forgets the open code.
  void open_port() {
    // SetComPortNr closes a port that is still open, so open_port may be called again inside a
    // loop. Codes from that close and from the new open are both cleared below.
    port->SetComPortNr(3);
    ASSERT_TRUE(port->InitCOM());
    ASSERT_TRUE(port->IsOpen());
    port->codes.clear();
  }
};

// Which path InitCOM opens for a port number and a device name.
struct NameCase {
  std::int32_t port_number;
  // May be null, which selects the port number just as an empty name does.
  const char* device_name;
  const char* path;
};

// gtest prints a failing parameter through this function. Null needs its own text because
// streaming a null char pointer is undefined.
void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.port_number << " \"" << (c.device_name ? c.device_name : "(null)") << '"';
}

class KCommNameTest : public testing::TestWithParam<NameCase>, protected ScriptedPort {};

TEST_P(KCommNameTest, OpensThePathOfTheName) {
  port->SetComPortNr(GetParam().port_number);
  port->SetDeviceName(GetParam().device_name);
  // What InitCOM prints is captured only to keep it out of the test log; it is not compared.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(port->InitCOM());
  testing::internal::GetCapturedStdout();
  // Comparing the whole list also proves that one path was tried and no second one followed.
  EXPECT_EQ(device->opened_paths(), std::vector<std::string>{GetParam().path});
}

// COMn becomes ttyS(n-1), so 3 gives /dev/ttyS2 and 15 gives /dev/ttyS14. A name of one to seven
// characters wins over the number and gets /dev/ in front unless it already starts there. From
// eight characters on the name is passed over, and with number 0 that leaves /dev/COM0.
INSTANTIATE_TEST_SUITE_P(Names, KCommNameTest,
                         testing::Values(NameCase{3, "", "/dev/ttyS2"},
                                         NameCase{15, nullptr, "/dev/ttyS14"},
                                         NameCase{0, "ttyUSB0", "/dev/ttyUSB0"},   // 7: taken
                                         NameCase{4, "pts/3", "/dev/pts/3"},       // before COMn
                                         NameCase{2, "/dev/xx", "/dev/xx"},        // 7: a path
                                         NameCase{2, "ttyUSB10", "/dev/ttyS1"},    // 8: ignored
                                         NameCase{2, "/dev/pts/3", "/dev/ttyS1"},  // 10: ignored
                                         NameCase{0, "ttyUSB10", "/dev/COM0"}));   // no number

TEST_F(KCommScriptedTest, PortZeroWithoutNameOpensNothing) {
  // True means "no open failed", not "the port is open", so callers have to ask IsOpen as well.
  EXPECT_TRUE(port->InitCOM());
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(device->calls(Call::Open), 0);
  EXPECT_TRUE(port->codes.empty());
}

TEST_F(KCommScriptedTest, FailedOpenIsTheOnlyFalseResult) {
  port->SetComPortNr(3);
  // A scripted failure stays in force until the same call is set back to 0, as is done before the
  // second half.
  device->fail(Call::Open, EACCES);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(port->InitCOM());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Permission denied\n");
  EXPECT_FALSE(port->IsOpen());
  EXPECT_TRUE(port->codes.empty());

  // Opened but not configurable: closed again (with its close code), and still true.
  device->fail(Call::Open, 0);
  device->fail(Call::Configure, ENOTTY);
  testing::internal::CaptureStdout();
  // The text comes twice because settings are written twice: once to configure the fresh port and
  // once by the close that follows, which tries to drop DTR and RTS. The open code is missing
  // since it is reported only after the settings were taken; 4800 is the rate of a port nobody has
  // set.
  EXPECT_TRUE(port->InitCOM());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Inappropriate ioctl for device\nInappropriate ioctl for device\n");
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(port->codes, Codes{monitor_close | 4800});
}

TEST_F(KCommScriptedTest, InitComReopensAndDropsUnreadBytes) {
  device->queue_input("abc");
  open_port();
  EXPECT_EQ(port->ReadFromCOM(), 'a');
  // The first read moved all three bytes into the port's buffer and reported them, so 'b' and 'c'
  // are lost here although their codes were already sent. ExitCOM alone would have kept them
  // readable.
  EXPECT_TRUE(port->InitCOM());
  EXPECT_EQ(port->codes,
            (Codes{monitor_byte_received | 'a', monitor_byte_received | 'b',
                   monitor_byte_received | 'c', monitor_close | 4800, monitor_open | 4800}));
  EXPECT_EQ(port->ReadFromCOM(), read_nothing_waiting);
}

TEST_F(KCommScriptedTest, OpenAppliesEveryStoredSetting) {
  port->SetBaudrate(115200);
  port->SetParity(2);
  port->SetStopBits(1);
  port->SetDTR(1);
  port->SetRTS(true);
  EXPECT_TRUE(port->SetRtsFlowControl(true));
  EXPECT_TRUE(port->codes.empty());  // closed: nothing reported, nothing written
  EXPECT_TRUE(device->configurations().empty());
  port->SetDeviceName("ttyUSB0");
  ASSERT_TRUE(port->InitCOM());
  // The fields are rate, data bits, parity, stop bit code, DTR, RTS and RTS/CTS flow control. Stop
  // bit code 1 stands for one and a half, 2 for two and 0 for one.
  const SerialSettings expected{115200, 8, 2, 1, 1, true, true};
  // A list of exactly one entry shows that the open writes all settings together, not one write
  // per setter.
  EXPECT_EQ(device->configurations(), std::vector<SerialSettings>{expected});
  EXPECT_TRUE(device->dtr());
  EXPECT_EQ(port->codes, Codes{monitor_open | 115200});
}

TEST_F(KCommScriptedTest, ExitComDropsDtrAndRtsButKeepsTheirValues) {
  port->SetDTR(1);
  port->SetRTS(true);
  open_port();
  EXPECT_TRUE(device->dtr());
  EXPECT_TRUE(device->rts());
  port->ExitCOM();
  EXPECT_FALSE(device->dtr());
  EXPECT_FALSE(device->rts());
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(port->codes, Codes{monitor_close | 4800});
  // A second close must not report again, or the monitor would show more closes than opens.
  port->ExitCOM();  // closed: nothing
  EXPECT_EQ(port->codes.size(), 1u);
  // No setter is called in between, so the lines can only come back from the values the port kept.
  ASSERT_TRUE(port->InitCOM());
  EXPECT_TRUE(device->dtr());
  EXPECT_TRUE(device->rts());
}

TEST_F(KCommScriptedTest, ExitComFailuresArePrintedAndThePortIsGivenUp) {
  open_port();
  device->fail(Call::Configure, EIO);
  // On Linux the descriptor is released even when close is interrupted, so trying again could hit
  // a descriptor that has since been reused. The port counts as closed whatever the result.
  device->fail(Call::Close, EINTR);
  testing::internal::CaptureStdout();
  port->ExitCOM();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Input/output error\nInterrupted system call\n");
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(port->codes, Codes{monitor_close | 4800});
}

// A setter on an open port: the value it stores, the code it reports, the setting it writes.
struct SetterCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*apply)(KComm&);
  // 0xA0000000 plus a group and a value: RTS is 0 or 1, DTR 2 or 3, stop bits 0x10 plus the code,
  // parity 0x20 plus the code. SetParity(2) thus gives 0xA0000022.
  std::uint32_t code;
  // The complete settings expected on the device, since a setter rewrites all of them and must
  // leave the others as they were.
  SerialSettings written;
};

void PrintTo(const SetterCase& c, std::ostream* out) { *out << c.name; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class KCommSetterTest : public KCommScriptedTest, public testing::WithParamInterface<SetterCase> {};

TEST_P(KCommSetterTest, AppliesAtOnceAndReports) {
  open_port();
  GetParam().apply(*port);
  EXPECT_EQ(port->codes, Codes{GetParam().code});
  ASSERT_FALSE(device->configurations().empty());
  // The open has written a configuration of its own, so the setter's is the last one.
  EXPECT_EQ(device->configurations().back(), GetParam().written);
}

// DtrOff and RtsOff ask for what a fresh port already has: a setter reports its code even when the
// value does not change.
INSTANTIATE_TEST_SUITE_P(
    Setters, KCommSetterTest,
    testing::Values(
        SetterCase{
            "DtrOn", [](KComm& p) { p.SetDTR(1); }, 0xA0000003, {4800, 8, 0, 0, 1, false, false}},
        SetterCase{
            "DtrOff", [](KComm& p) { p.SetDTR(0); }, 0xA0000002, {4800, 8, 0, 0, 0, false, false}},
        SetterCase{
            "RtsOn", [](KComm& p) { p.SetRTS(true); }, 0xA0000001, {4800, 8, 0, 0, 0, true, false}},
        SetterCase{"RtsOff",
                   [](KComm& p) { p.SetRTS(false); },
                   0xA0000000,
                   {4800, 8, 0, 0, 0, false, false}},
        SetterCase{"ParityEven",
                   [](KComm& p) { p.SetParity(2); },
                   0xA0000022,
                   {4800, 8, 2, 0, 0, false, false}},
        SetterCase{"ParitySpace",
                   [](KComm& p) { p.SetParity(4); },
                   0xA0000024,
                   {4800, 8, 4, 0, 0, false, false}},
        SetterCase{"StopBitsTwo",
                   [](KComm& p) { p.SetStopBits(2); },
                   0xA0000012,
                   {4800, 8, 0, 2, 0, false, false}},
        SetterCase{"StopBitsOneAndHalf",
                   [](KComm& p) { p.SetStopBits(1); },
                   0xA0000011,
                   {4800, 8, 0, 1, 0, false, false}}),
    [](const testing::TestParamInfo<SetterCase>& setter) { return setter.param.name; });

TEST_F(KCommScriptedTest, RefusedSettingStaysStoredAndIsStillReported) {
  open_port();
  testing::internal::CaptureStdout();
  // 0x15 has the low four bits 5, hence 0xA0000025 in the report, while the Parity field keeps the
  // full value. The device's refusal neither undoes the stored value nor closes the port.
  port->SetParity(0x15);  // no such parity code; the report keeps its low four bits
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid argument\n");
  EXPECT_EQ(port->Parity, 0x15);
  EXPECT_TRUE(port->IsOpen());
  EXPECT_EQ(port->codes, Codes{0xA0000025});
}

TEST_F(KCommScriptedTest, RtsFlowControlReturnsWhetherThePortTookIt) {
  EXPECT_TRUE(port->SetRtsFlowControl(true));  // closed: stored only
  open_port();
  EXPECT_TRUE(device->configurations().back().rts_cts_flow);
  device->fail(Call::Configure, EIO);
  testing::internal::CaptureStdout();
  // The field takes the new value before the device is asked, so after a failure it says false
  // although the device still runs with flow control. Unlike the other setters, this one reports
  // no code.
  EXPECT_FALSE(port->SetRtsFlowControl(false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Input/output error\n");
  EXPECT_FALSE(port->RtsFlowControl);
  EXPECT_TRUE(port->codes.empty());
}

// The close comes before the range check, so even a refused number costs the open port. Each round
// starts again from 3, which is why 16 and -1 leave 3 behind.
TEST_F(KCommScriptedTest, PortNumberOutsideZeroToFifteenIsIgnoredAfterClosing) {
  struct {
    std::int32_t number;
    std::int32_t kept;
  } cases[] = {{16, 3}, {-1, 3}, {15, 15}, {0, 0}};
  for (const auto& c : cases) {
    open_port();
    port->SetComPortNr(c.number);
    EXPECT_FALSE(port->IsOpen()) << c.number;
    EXPECT_EQ(port->codes, Codes{monitor_close | 4800}) << c.number;
    EXPECT_EQ(port->ComPortNr, c.kept) << c.number;
  }
}

TEST_F(KCommScriptedTest, BaudrateClosesWithTheOldRateAndDoesNotReopen) {
  port->SetBaudrate(2400);
  open_port();
  port->SetBaudrate(115200);
  EXPECT_FALSE(port->IsOpen());
  // The close code carries 2400, not 115200: the port has to be closed before the new rate is
  // stored.
  EXPECT_EQ(port->codes, Codes{monitor_close | 2400});
  EXPECT_EQ(port->Baudrate, 115200);
  EXPECT_EQ(device->calls(Call::Open), 1);
}

// 62 characters is the longest name stored; one of 63 leaves the previous name untouched instead
// of being cut. Storing is separate from use, as InitCOM passes over names of eight characters or
// more.
TEST_F(KCommScriptedTest, DeviceNameRules) {
  port->SetDeviceName("ttyUSB0");
  port->SetDeviceName(std::string(63, 'n').c_str());  // too long: kept the old
  EXPECT_STREQ(port->DeviceName, "ttyUSB0");
  port->SetDeviceName(std::string(62, 'n').c_str());
  EXPECT_EQ(std::string(port->DeviceName), std::string(62, 'n'));
  port->SetDeviceName(nullptr);
  EXPECT_STREQ(port->DeviceName, "");
}

TEST_F(KCommScriptedTest, EveryByteReadIsReportedInOrder) {
  device->queue_input(std::vector<std::uint8_t>{0x00, 0x80, 0xff});
  open_port();
  EXPECT_EQ(port->ReadFromCOM(), 0x00);
  // One refill fetches and reports all three bytes before the first is handed out. The codes hold
  // the byte unsigned, so 0xff gives 0x200000ff with no sign bits spilling into the upper part.
  EXPECT_EQ(port->codes, (Codes{0x20000000, 0x20000080, 0x200000ff}));
  EXPECT_EQ(port->ReadFromCOM(), 0x80);
  EXPECT_EQ(port->ReadFromCOM(), 0xff);
  EXPECT_EQ(port->ReadFromCOM(), read_nothing_waiting);
  EXPECT_EQ(port->codes.size(), 3u);
}

TEST_F(KCommScriptedTest, LineErrorComesBeforeTheBytesWaiting) {
  open_port();
  device->inject_line_errors(CE_BREAK);
  device->queue_input("AB");
  // A line error is returned as 0x1000 plus the CE_ bits, out of the range of a byte; break is
  // 0x10, so 0x1010. The monitor gets 0x80000000 plus the same bits.
  EXPECT_EQ(port->ReadFromCOM(), 0x1010);
  // A call that finds an error returns at once and leaves the input for the next call.
  EXPECT_EQ(device->calls(Call::Read), 0);
  EXPECT_EQ(port->ReadFromCOM(), 'A');
  // 'B' is already in the port's buffer by now, so this error truly came after it. CE_FRAME is 8
  // and CE_OVERRUN 2, together 0x0A.
  device->inject_line_errors(CE_FRAME | CE_OVERRUN);
  EXPECT_EQ(port->ReadFromCOM(), 'B');  // the buffer is handed out before errors are asked for
  EXPECT_EQ(port->ReadFromCOM(), 0x100A);
  EXPECT_EQ(port->ReadFromCOM(), read_nothing_waiting);
  EXPECT_EQ(port->codes, (Codes{0x80000010, monitor_byte_received | 'A',
                                monitor_byte_received | 'B', 0x8000000A}));
}

// A line error keeps its place among the bytes, also behind more than one read buffer of them;
// a byte with a parity error comes after its error, as it was received.
TEST_F(KCommScriptedTest, LineErrorsComeInTheirPlacesAmongTheBytes) {
  open_port();
  const std::string before(120, 'x');
  device->queue_input(before);
  device->inject_line_errors(CE_BREAK);
  device->queue_input("ab");
  device->inject_line_errors(CE_RXPARITY);
  device->queue_input("c");
  std::vector<std::int32_t> results;
  // 126 results are expected: 120 bytes, six more entries with the final "nothing" among them. The
  // limit of 200 ends the loop if the port never runs dry.
  do {
    results.push_back(port->ReadFromCOM());
  } while (results.back() != read_nothing_waiting && results.size() < 200);
  std::vector<std::int32_t> expected(before.begin(), before.end());
  expected.insert(expected.end(), {0x1010, 'a', 'b', 0x1004, 'c', read_nothing_waiting});
  EXPECT_EQ(results, expected);
  Codes codes(before.size(), monitor_byte_received | 'x');
  codes.insert(codes.end(), {0x80000010, monitor_byte_received | 'a', monitor_byte_received | 'b',
                             0x80000004, monitor_byte_received | 'c'});
  EXPECT_EQ(port->codes, codes);
  EXPECT_EQ(device->calls(Call::Read), 4) << "100 and 20 bytes before the break, 2 and 1 after";
}

TEST_F(KCommScriptedTest, ClosedPortHandsOutWhatIsBufferedThenNothing) {
  device->queue_input("XYZ");
  open_port();
  EXPECT_EQ(port->ReadFromCOM(), 'X');
  // Closing leaves the port's own buffer alone, in contrast to InitCOM, which empties it.
  port->ExitCOM();
  EXPECT_EQ(port->ReadFromCOM(), 'Y');
  EXPECT_EQ(port->ReadFromCOM(), 'Z');
  EXPECT_EQ(port->ReadFromCOM(), read_nothing_waiting);
}

// These error numbers count as passing trouble: the port stays open and the next call tries again.
// EIO, ENXIO and ENODEV are treated as a device gone instead.
TEST_F(KCommScriptedTest, FailingReadCallsArePrintedAndReadAsNothing) {
  struct {
    Call call;
    int error;
    const char* printed;
  } cases[] = {{Call::LineErrors, EPROTO, "Protocol error\n"},
               {Call::QueuedInput, EBADF, "Bad file descriptor\n"},
               {Call::Read, EBUSY, "Device or resource busy\n"}};
  for (const auto& c : cases) {
    device->queue_input("q");
    open_port();
    device->fail(c.call, c.error);
    // The device counts its calls over all rounds, so only the difference belongs to this one.
    int reads_before = device->calls(Call::Read);
    testing::internal::CaptureStdout();
    EXPECT_EQ(port->ReadFromCOM(), read_nothing_waiting);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_TRUE(port->codes.empty());
    // Without an answer about errors and queue, nothing is read.
    EXPECT_EQ(device->calls(Call::Read) - reads_before, c.call == Call::Read ? 1 : 0);
    device->fail(c.call, 0);
    // The byte was not lost by the failure; it stayed in the device's queue until the call worked
    // again.
    EXPECT_EQ(port->ReadFromCOM(), 'q');
    port->ExitCOM();
  }
}

// The port prints an error when it differs from the last one, and a successful call resets that
// memory. Five EBUSY print once, EPROTO prints because it is new, and EBUSY prints again after 'q'
// was read.
TEST_F(KCommScriptedTest, ARepeatingErrorIsPrintedOncePerRunOfFailures) {
  device->queue_input("q");
  open_port();
  device->fail(Call::QueuedInput, EBUSY);
  testing::internal::CaptureStdout();
  for (int call = 0; call < 5; ++call) EXPECT_EQ(port->ReadFromCOM(), read_nothing_waiting);
  device->fail(Call::QueuedInput, EPROTO);
  EXPECT_EQ(port->ReadFromCOM(), read_nothing_waiting);
  device->fail(Call::QueuedInput, 0);
  EXPECT_EQ(port->ReadFromCOM(), 'q');
  device->fail(Call::QueuedInput, EBUSY);
  EXPECT_EQ(port->ReadFromCOM(), read_nothing_waiting);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Device or resource busy\nProtocol error\nDevice or resource busy\n");
  EXPECT_TRUE(port->IsOpen());
}

// The far end of a pseudo-terminal closed, a USB adapter unplugged.
TEST_F(KCommScriptedTest, ADeviceThatIsGoneIsReportedOnceAndCountsAsClosed) {
  // Whichever of these calls first meets the error must mark the device as gone, so each is tried
  // with each of the three error numbers.
  const Call calls[] = {Call::LineErrors, Call::QueuedInput, Call::Read, Call::ModemStatus,
                        Call::Write};
  for (int error : {EIO, ENXIO, ENODEV}) {
    for (Call call : calls) {
      device->queue_input("q");
      open_port();
      device->fail(call, error);
      // Taken after the open, which writes settings itself, so that any increase would come from
      // the close.
      const std::size_t settings_written = device->configurations().size();
      testing::internal::CaptureStdout();
      // The later rounds repeat every kind of call on the lost device; none may print the error a
      // second time.
      for (int round = 0; round < 3; ++round) {
        port->ReadFromCOM();
        port->CTS();
        const std::uint8_t byte = 0x0d;
        port->WriteBufferToCOM(&byte, 1);
      }
      EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(strerror(error)) + "\n")
          << strerror(error);
      EXPECT_FALSE(port->IsOpen());
      port->codes.clear();
      // IsOpen is already false, yet the descriptor is still held. ExitCOM is what releases it and
      // sends the close code that matches the open.
      port->ExitCOM();
      // Closed without the settings write that would drop the lines of a device still there.
      EXPECT_EQ(device->configurations().size(), settings_written);
      EXPECT_FALSE(device->is_open());
      EXPECT_EQ(port->codes, Codes{monitor_close | 4800});
      device->fail(call, 0);
    }
  }
  // Being gone is not permanent: a new InitCOM on the same object opens the port again.
  open_port();
  EXPECT_TRUE(port->IsOpen());
}

// Records, with each code, how many bytes the device had taken by then.
class WriteTrackingKComm : public RecordingKComm {
 public:
  using RecordingKComm::RecordingKComm;
  // Runs inside the port's write path, so the count shows whether a code came before or after its
  // byte.
  void PutMonitorBuffer(std::uint32_t code) override {
    RecordingKComm::PutMonitorBuffer(code);
    taken_at_code.push_back(device->written().size());
  }
  // Not owned, and must be set before the first code is reported, because PutMonitorBuffer
  // dereferences it.
  const ScriptedSerialDevice* device = nullptr;
  // Runs parallel to codes, entry for entry, so the two have to be cleared together.
  std::vector<std::size_t> taken_at_code;
};

class KCommWriteTest : public testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<ScriptedSerialDevice>();
    // The raw pointer is taken before ownership moves into the port; it stays valid as long as the
    // port lives.
    device = owned.get();
    port = std::make_unique<WriteTrackingKComm>(std::move(owned));
    // Has to precede InitCOM, whose open code already goes through PutMonitorBuffer.
    port->device = device;
    port->SetComPortNr(1);
    ASSERT_TRUE(port->InitCOM());
    port->codes.clear();
    port->taken_at_code.clear();
  }

  const std::vector<std::uint8_t> bytes = {0x0d, 0x00, 0x01, 0x80, 0x00, 0xfa,
                                           0x00, 0x0c, 0x00, 0x00, 0x00, 0xaa};
  ScriptedSerialDevice* device;
  std::unique_ptr<WriteTrackingKComm> port;
};

TEST_F(KCommWriteTest, WholeBufferIsReportedFirstThenWrittenInOneCall) {
  EXPECT_TRUE(port->WriteBufferToCOM(bytes.data(), 12));
  ASSERT_EQ(port->codes.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(port->codes[i], 0x48000000u | bytes[i]);
  EXPECT_EQ(port->codes[11], 0x480000AAu);
  // Twelve zeros: all codes went out before the device had taken a single byte.
  EXPECT_EQ(port->taken_at_code, std::vector<std::size_t>(12, 0));
  EXPECT_EQ(device->write_calls(), std::vector<int>{12});
  EXPECT_EQ(device->written(), bytes);
}

TEST_F(KCommWriteTest, FlowControlWritesAndReportsByteByByte) {
  ASSERT_TRUE(port->SetRtsFlowControl(true));
  EXPECT_TRUE(port->WriteBufferToCOM(bytes.data(), 12));
  // Code i comes when i bytes have been taken, so each byte is reported just before its own write.
  EXPECT_EQ(port->taken_at_code, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(device->write_calls(), std::vector<int>(12, 1));
  EXPECT_EQ(device->written(), bytes);
}

TEST_F(KCommWriteTest, ShortWriteFailsAndIsPrinted) {
  device->set_write_limit(5);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(port->WriteBufferToCOM(bytes.data(), 12));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timer expired\n");
  // All 12 codes are there though only 5 bytes went out, because without flow control the report
  // precedes the write.
  EXPECT_EQ(port->codes.size(), 12u);
  EXPECT_EQ(device->written().size(), 5u);
}

// Three telegrams: the line takes 8 bytes of the first, then nothing for the second, then
// all there is. The reader sees the first whole, then the third: never a torn one.
TEST_F(KCommWriteTest, ATelegramGoesOutWholeOrNotAtAll) {
  // The second byte differs in each telegram, so the written stream shows which of them got
  // through.
  std::vector<std::uint8_t> second = bytes;
  second[1] = 0x22;
  std::vector<std::uint8_t> third = bytes;
  third[1] = 0x33;
  testing::internal::CaptureStdout();
  device->set_write_limit(8);
  // 8 of 12 bytes go out; the port keeps the other 4 to finish this telegram later, though the
  // call already returns false.
  EXPECT_FALSE(port->WriteBufferToCOM(bytes.data(), 12));
  device->set_write_limit(0);
  // The kept 4 bytes still block the line, so the second telegram is dropped whole and nothing of
  // it is saved for later.
  EXPECT_FALSE(port->WriteBufferToCOM(second.data(), 12));
  device->set_write_limit(-1);
  // The 4 kept bytes go first and then the 12 of the third telegram, 24 in all with the first 8.
  EXPECT_TRUE(port->WriteBufferToCOM(third.data(), 12));
  // Two calls failed but with the same error and no success between them, so it is printed once.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timer expired\n");
  std::vector<std::uint8_t> expected = bytes;
  expected.insert(expected.end(), third.begin(), third.end());
  EXPECT_EQ(device->written(), expected);
  // Closing drops a rest that never went out.
  device->set_write_limit(5);
  EXPECT_FALSE(port->WriteBufferToCOM(bytes.data(), 12));
  // InitCOM on an open port closes it first, and with that the 7 bytes left of this telegram are
  // given up.
  port->InitCOM();
  device->set_write_limit(-1);
  EXPECT_TRUE(port->WriteBufferToCOM(third.data(), 12));
  const std::vector<std::uint8_t> all = device->written();
  EXPECT_EQ(std::vector<std::uint8_t>(all.end() - 12, all.end()), third);
}

TEST_F(KCommWriteTest, FlowControlStopsAtTheFirstByteNotTaken) {
  ASSERT_TRUE(port->SetRtsFlowControl(true));
  device->fail(Call::Write, EIO);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(port->WriteBufferToCOM(bytes.data(), 12));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Input/output error\n");
  // The first byte is reported before its write is tried, so its code appears though the byte
  // failed. The other 11 are neither reported nor written.
  EXPECT_EQ(port->codes, Codes{0x4800000D});
  EXPECT_EQ(device->write_calls(), std::vector<int>{1});
}

TEST_F(KCommWriteTest, SlowWriteThatCompletesSucceeds) {
  // Taking long is not an error in itself; the result depends on all bytes being taken in the end.
  device->set_write_delay(std::chrono::milliseconds(30));
  EXPECT_TRUE(port->WriteBufferToCOM(bytes.data(), 12));
  EXPECT_EQ(device->written(), bytes);
}

TEST_F(KCommWriteTest, NothingToWriteOrClosedPortWritesNothing) {
  EXPECT_FALSE(port->WriteBufferToCOM(bytes.data(), 0));
  EXPECT_FALSE(port->WriteBufferToCOM(bytes.data(), -1));
  EXPECT_FALSE(port->WriteBufferToCOM(nullptr, 12));
  port->ExitCOM();
  // Removes the close code, so the check below sees only what the writes on the closed port
  // report.
  port->codes.clear();
  EXPECT_FALSE(port->WriteBufferToCOM(bytes.data(), 12));
  EXPECT_FALSE(port->WriteToCOM(0x0d));
  EXPECT_TRUE(port->codes.empty());
  EXPECT_TRUE(device->write_calls().empty());
}

TEST_F(KCommWriteTest, WriteToComWritesOneByte) {
  EXPECT_TRUE(port->WriteToCOM(0x0d));
  EXPECT_EQ(device->write_calls(), std::vector<int>{1});
  EXPECT_EQ(device->written(), std::vector<std::uint8_t>{0x0d});
  EXPECT_EQ(port->codes, Codes{0x4800000D});
}

TEST_F(KCommScriptedTest, ModemStatusAndCts) {
  device->set_modem_lines(MS_CTS_ON | MS_DSR_ON);
  EXPECT_EQ(port->GetCommModemStatus(), 0u);  // closed
  EXPECT_FALSE(port->CTS());
  // A closed port answers 0 by itself and does not ask the device.
  EXPECT_EQ(device->calls(Call::ModemStatus), 0);
  open_port();
  EXPECT_EQ(port->GetCommModemStatus(), MS_CTS_ON | MS_DSR_ON);
  EXPECT_TRUE(port->CTS());
  device->set_modem_lines(MS_DSR_ON | MS_RING_ON | MS_RLSD_ON);
  EXPECT_FALSE(port->CTS());
  device->set_modem_lines(MS_CTS_ON);
  // The CTS line is on here, so false comes from the failed call: an unknown state counts as not
  // ready to send.
  device->fail(Call::ModemStatus, EIO);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(port->CTS());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Input/output error\n");
}

TEST_F(KCommScriptedTest, SendBreakHoldsTheBreakAndReturnsTheTime) {
  EXPECT_EQ(port->SendBreak(20), 0);  // closed: nothing
  EXPECT_TRUE(device->breaks().empty());
  open_port();
  struct {
    // Zero and negative times still switch the break on and off and report it; only the holding is
    // left out, and the result is 0 rather than the negative number.
    std::int32_t ms;
    std::int32_t result;
  } cases[] = {{0, 0}, {-5, 0}, {20, 20}};
  for (const auto& c : cases) {
    device->fail(Call::SetBreak, 0);
    port->codes.clear();
    // The device's break list grows over the rounds, so each round looks at the two entries added
    // behind this index.
    auto before = device->breaks().size();
    EXPECT_EQ(port->SendBreak(c.ms), c.result);
    auto breaks = device->breaks();
    ASSERT_EQ(breaks.size(), before + 2) << c.ms;
    EXPECT_TRUE(breaks[before].on);
    EXPECT_FALSE(breaks[before + 1].on);
    EXPECT_GE(breaks[before + 1].at - breaks[before].at, std::chrono::milliseconds(c.result));
    EXPECT_EQ(port->codes, Codes{0xA0000040}) << c.ms;
  }
  // The break calls' results are not looked at.
  device->fail(Call::SetBreak, EIO);
  testing::internal::CaptureStdout();
  EXPECT_EQ(port->SendBreak(1), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The break is held on the clock the device waits on, not on the system's.
TEST(KCommBreak, IsHeldOnTheClockOfTheDevice) {
  // Declared before the port so that it is destroyed after it: the device inside the port refers
  // to this clock.
  TestClock clock;
  auto owned = std::make_unique<ScriptedSerialDevice>(clock);
  ScriptedSerialDevice& device = *owned;
  RecordingKComm port(std::move(owned));
  port.SetComPortNr(3);
  ASSERT_TRUE(port.InitCOM());
  EXPECT_EQ(port.SendBreak(3000), 3000);
  // One single wait of the full time, not a series of short ones, and the test clock moves by 3000
  // ms without real time passing.
  EXPECT_EQ(clock.Timeouts(), std::vector<int>{3000});
  EXPECT_EQ(clock.MonotonicMs(), 3000);
  const auto breaks = device.breaks();
  ASSERT_EQ(breaks.size(), 2u);
  EXPECT_TRUE(breaks[0].on);
  EXPECT_FALSE(breaks[1].on);
}

TEST_F(KCommScriptedTest, EventMaskIsStoredAndNoWaitCompletes) {
  port->LastEvent = 7;
  port->SetEventMask(1u << T_EV_CTS);
  EXPECT_EQ(port->EventMask, 1u << T_EV_CTS);
  // Setting the mask also clears the last event, here the 7 put in by hand, and works on a closed
  // port too.
  EXPECT_EQ(port->LastEvent, 0u);
  open_port();
  // Returns 0 instead of blocking, even with an event in the mask.
  EXPECT_EQ(port->WaitCommEvent(), 0u);
}

// A code the system has no text for is printed as its number, negative ones included, in place of
// the library's own "unknown error" wording.
TEST(PrintLastError, SystemTextOrTheCode) {
  struct {
    int code;
    const char* printed;
  } cases[] = {{ENOENT, "No such file or directory\n"},
               {EIO, "Input/output error\n"},
               {123456, "GetLastError: 123456\n"},
               {-1, "GetLastError: -1\n"}};
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    print_last_error(c.code);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.code;
  }
}

}  // namespace
