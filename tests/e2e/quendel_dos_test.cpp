// quendel_dos started as a process on a pseudo-terminal, with the ComfortSoft stand-in on
// the other end of the line.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_printing.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/process_threads.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scan_table_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using case_printing::PrintTo;

// The device code as one number, checked in two forms below: decimal 18951 is 0x4a07, and its high
// byte 0x4a = 74 and low byte 07 are printed as "Version: 74-07".
constexpr std::uint16_t builtin_kennwort = 0x4a07;

class QuendelDosProcessTest : public ScanTableTest {
 protected:
  void SetUp() override {
    ScanTableTest::SetUp();
    ASSERT_TRUE(line_.ok());
  }
  void TearDown() override {
    // The child goes first, while the line and the table files are still there. folder_ is
    // declared after program_, so without this reset the directory would be destroyed before the
    // process object.
    program_.reset();
    ScanTableTest::TearDown();
  }

  // Starts quendel_dos with COM7 naming the pseudo-terminal's slave.
  ChildProcess& Start(const std::vector<std::string>& arguments) {
    // The reference returned stays valid only until the next Start or TearDown, which replace or
    // destroy the object it names.
    program_ = std::make_unique<ChildProcess>(
        program_path("quendel_dos"), arguments,
        std::vector<std::pair<std::string, std::string>>{{"COM7", line_.slave_path()}});
    return *program_;
  }

  // Sends the identification until it is answered: bytes that come while the program drains
  // its line at the loop's start are echoed but not answered.
  bool WaitUntilServing(std::uint16_t code) {
    // What counts as served is the echo of the 12 bytes sent followed directly by the 12-byte
    // answer that carries `code`. An echo alone means the telegram was taken too early, and it is
    // sent again until the deadline.
    const CsTelegram identification = cs_identification_telegram();
    std::vector<std::uint8_t> expected(identification.begin(), identification.end());
    const CsTelegram answer = cs_ack_value_telegram(code);
    expected.insert(expected.end(), answer.begin(), answer.end());
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(program_start_limit_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      standin_.send(identification);
      std::vector<std::uint8_t> came = line_.read_until_quiet(200, 1000);
      // Only the last 24 bytes are compared, since echoes of earlier, unanswered tries may stand
      // before them. The size test comes first, as it keeps end() - 24 inside the vector.
      if (came.size() >= expected.size() &&
          std::equal(expected.begin(), expected.end(), came.end() - 24)) {
        return true;
      }
    }
    return false;
  }

  // The rows are put in use first because save_scan_table is given only a path. A failed save is
  // an EXPECT, as gtest's ASSERT macros need a function that returns void.
  std::string SaveTable(std::vector<scan_data>& rows, const char* name) {
    UseRows(rows);
    const std::string path = folder_.File(name);
    EXPECT_TRUE(save_scan_table(path.c_str()));
    return path;
  }

  // standin_ is built on line_, so line_ has to stay declared before it.
  PtyPair line_;
  ComfortSoftStandin standin_{line_, true};
  std::unique_ptr<ChildProcess> program_;
  TempDir folder_;
};

const std::string banner_line = "quendel (simulation only)\n";
const std::string usage_text =
    "usage:\n\n  quendel_dos <serial port to ComfortSoft> [ <scan_data table> ]\n\n"
    "  quendel_dos COM4 \"..\\scan_data.inc\"\n\n";

struct StartFailure {
  const char* name;
  std::vector<std::string> arguments;
  std::string printed;  // the output ends with this
  int exit_code;
};

class QuendelDosStartFailureTest : public QuendelDosProcessTest,
                                   public testing::WithParamInterface<StartFailure> {};

// The output is read after the exit, when nothing more can be added to it. The banner has to stand
// at its very start (rfind from position 0 matches nowhere else) and the case's text at its very
// end.
TEST_P(QuendelDosStartFailureTest, PrintsAndExits) {
  const StartFailure& c = GetParam();
  ChildProcess& program = Start(c.arguments);
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.wait_exit(program_end_limit_ms), c.exit_code);
  const std::string printed = program.output();
  EXPECT_EQ(printed.rfind(banner_line, 0), 0u) << printed;
  EXPECT_TRUE(printed.ends_with(c.printed)) << printed;
}

// "trace" is not counted as a port or a table: alone it gives the usage text, while as a third
// word it lets the table be tried. Any other third word, such as "b", gives the usage text again.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, QuendelDosStartFailureTest,
    testing::Values(StartFailure{"NoArguments", {}, usage_text, 1},
                    StartFailure{"TraceAlone", {"trace"}, usage_text, 1},
                    StartFailure{"ThreeArguments", {"COM7", "a.inc", "b"}, usage_text, 1},
                    StartFailure{"MissingTable",
                                 {"COM7", "/nonexistent/scan.inc", "trace"},
                                 "Tabelle \"/nonexistent/scan.inc\" nicht geladen\n",
                                 255},
                    StartFailure{"LongPortName", {"COM12345678"}, "not started\n", 252}),
    CaseName());

// The only row is for index 0x000c. The table that ServesATableNamedOnTheCommandLine saves also
// has a row for 0x000b, and its value becomes the device code; without one the run ends with 254
// and sends no byte on the line.
TEST_F(QuendelDosProcessTest, TableWithoutDeviceCodeExitsBeforeOpeningThePort) {
  std::vector<scan_data> rows = {{0x180, 0x000c, 0x00d7}};
  const std::string path = SaveTable(rows, "no_code.inc");
  ChildProcess& program = Start({"COM7", path});
  EXPECT_EQ(program.wait_exit(program_end_limit_ms), 254);
  EXPECT_TRUE(program.output().ends_with("geladen\nungueltiges Kennwort\n")) << program.output();
  EXPECT_TRUE(line_.read_until_quiet(100, 300).empty());
}

// The order of the exchanges matters: the write of 0x00d8 (216, shown as 21.6) has to be seen by
// the read after it, where the first read got 0x00d7 (21.5). The short write is refused and so
// printed as "sent failed".
TEST_F(QuendelDosProcessTest, AnswersFromTheBuiltInTable) {
  ChildProcess& program = Start({"COM7"});
  ASSERT_TRUE(
      program.wait_for_output("Kennwort: 18951  Version: 74-07\n\n", program_start_limit_ms))
      << program.output();
  ASSERT_TRUE(WaitUntilServing(builtin_kennwort)) << program.output();

  EXPECT_EQ(standin_.exchange(cs_read_telegram(0x180, 0x000c)),
            cs_read_answer_telegram(0x180, 0x000c, 0x00d7));
  EXPECT_EQ(standin_.exchange(cs_read_telegram(0x180, 0x0001)),
            cs_read_answer_telegram(0x180, 0x0001, 0x8000));
  EXPECT_EQ(standin_.exchange(cs_write_telegram(0x180, 0x0001, 0x0005)), cs_ack_telegram(true));
  EXPECT_EQ(standin_.exchange(cs_write_short_telegram(0x180, 0x01, 0x0005)),
            cs_ack_telegram(false));
  EXPECT_EQ(standin_.exchange(cs_write_telegram(0x180, 0x000c, 0x00d8)), cs_ack_telegram(true));
  EXPECT_EQ(standin_.exchange(cs_read_telegram(0x180, 0x000c)),
            cs_read_answer_telegram(0x180, 0x000c, 0x00d8));
  // The last two bytes hold the sum of the ten before them: 0d + 03 + 01 + fa + 0c = 0x0117.
  // Flipping the lowest bit makes it 0x0116, so the telegram is refused and printed as invalid.
  CsTelegram bad = cs_read_telegram(0x180, 0x000c);
  bad[11] ^= 0x01;
  EXPECT_EQ(standin_.exchange(bad), cs_ack_telegram(false));
  EXPECT_TRUE(standin_.echo_ok());

  // The answer on the line and the text in the output arrive separately, so the last line is
  // waited for before the output is taken.
  ASSERT_TRUE(program.wait_for_output("invalid: ", 2000)) << program.output();
  const std::string printed = program.output();
  // The text from here on is compared whole, so an extra line fails the test too. The
  // identifications sent while waiting print nothing; however many were needed, the session starts
  // with the first read.
  const std::string session = printed.substr(printed.find("Version: 74-07\n\n"));
  EXPECT_EQ(session,
            "Version: 74-07\n\n"
            "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"
            "Elster 180.0001.8000: FEHLERMELDUNG = not available\n"
            "send:      680 00 [7] 30 00 fa 00 01 00 05     0......\n"
            "Elster (sent ok) 180.0001.0005: FEHLERMELDUNG = 5\n"
            "send:      680 00 [7] 30 00 01 00 05 00 00     0......\n"
            "Elster (sent failed) 180.0001.0005: FEHLERMELDUNG = 5\n"
            "send:      680 00 [7] 30 00 fa 00 0c 00 d8     0......\n"
            "Elster (sent ok) 180.000c.00d8: AUSSENTEMP = 21.6\n"
            "Elster 180.000c.00d8: AUSSENTEMP = 21.6\n"
            "invalid: 0d00030100fa000c00000116\n");
}

// The whole of what came is compared with what was sent, so an answer or a refusal after the echo
// would fail it.
TEST_F(QuendelDosProcessTest, ReceiverWithoutRowsGetsOnlyTheEcho) {
  ChildProcess& program = Start({"COM7"});
  ASSERT_TRUE(WaitUntilServing(builtin_kennwort)) << program.output();
  const CsTelegram read = cs_read_telegram(0x100, 0x000c);
  ASSERT_TRUE(standin_.send(read));
  EXPECT_EQ(line_.read_until_quiet(300, 2000), std::vector<std::uint8_t>(read.begin(), read.end()));
  // Stray bytes before a telegram come back as well, and nothing else.
  const std::vector<std::uint8_t> stray = {0x01, 0x0E, 0xFF, 0x00};
  ASSERT_TRUE(standin_.send_bytes(stray));
  EXPECT_EQ(line_.read_until_quiet(300, 2000), stray);
}

// Device 0x180's index 0x000c is also in the built-in table, with 0x00d7. Getting 0x0064 (100,
// shown as 10.0) therefore shows that the named table is the one served. Its code 0x0102 prints as
// 258 and as version 1-02.
TEST_F(QuendelDosProcessTest, ServesATableNamedOnTheCommandLine) {
  std::vector<scan_data> rows = {{0x180, 0x000c, 0x0064}, {0x601, 0x000b, 0x0102}};
  const std::string path = SaveTable(rows, "small.inc");
  ChildProcess& program = Start({"COM7", path, "trace"});
  ASSERT_TRUE(program.wait_for_output("Kennwort: 258  Version: 1-02\n\n", program_start_limit_ms))
      << program.output();
  EXPECT_NE(program.output().find("Tabelle \"" + path + "\" geladen\n"), std::string::npos);
  ASSERT_TRUE(WaitUntilServing(0x0102)) << program.output();
  EXPECT_EQ(standin_.exchange(cs_read_telegram(0x180, 0x000c)),
            cs_read_answer_telegram(0x180, 0x000c, 0x0064));
  EXPECT_TRUE(program.wait_for_output("Elster 180.000c.0064: AUSSENTEMP = 10.0\n", 2000))
      << program.output();
}

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa". `part` must not be empty, which would match at every position.
size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// An exit status keeps eight bits, so -4 is seen as 252, the same code as for a port that could
// not be started. The closing "== stop" line, 8 characters with its line end, is printed on this
// path as well.
TEST_F(QuendelDosProcessTest, APortThatGoesAwayIsReportedOnceAndEndsTheRun) {
  ChildProcess& program = Start({"COM7"});
  ASSERT_TRUE(WaitUntilServing(builtin_kennwort)) << program.output();
  line_.hang_up();
  EXPECT_EQ(program.wait_exit(program_end_limit_ms), 256 - 4) << program.output();
  const std::string output = program.output();
  EXPECT_EQ(count_of(output, "Input/output error\n"), 1u) << output;
  EXPECT_EQ(output.substr(output.size() - 8), "== stop\n") << output;
}

// Idle, the loop waits for input: over 200 ms of silence it wakes only for its looks at CTS,
// at most 20 times (a pass every millisecond would wake some 200 times). A telegram is then
// answered and a stop ends the run.
TEST_F(QuendelDosProcessTest, SleepsWhenIdleAndWakesForATelegramAndAStop) {
  ChildProcess& program = Start({"COM7"});
  ASSERT_TRUE(WaitUntilServing(builtin_kennwort)) << program.output();
  // Taken only once the program serves, so that the waits of its start are not counted.
  const unsigned long long before = voluntary_switches(program.pid());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(voluntary_switches(program.pid()) - before, 20u);

  // A low count alone would also fit a program that no longer reacts, so it still has to answer
  // and to stop.
  EXPECT_EQ(standin_.exchange(cs_read_telegram(0x180, 0x000c)),
            cs_read_answer_telegram(0x180, 0x000c, 0x00d7));
  program.signal(SIGINT);
  EXPECT_EQ(program.wait_exit(program_end_limit_ms), 0);
}

class QuendelDosStopSignalTest : public QuendelDosProcessTest,
                                 public testing::WithParamInterface<int> {};

// Either signal has to end the run with 0, unlike a lost port, and "== stop" has to begin a line
// of its own.
TEST_P(QuendelDosStopSignalTest, EndsTheLoopInOrder) {
  ChildProcess& program = Start({"COM7"});
  ASSERT_TRUE(WaitUntilServing(builtin_kennwort)) << program.output();
  program.signal(GetParam());
  EXPECT_EQ(program.wait_exit(program_end_limit_ms), 0);
  EXPECT_TRUE(program.output().ends_with("\n== stop\n")) << program.output();
}

INSTANTIATE_TEST_SUITE_P(Signals, QuendelDosStopSignalTest, testing::Values(SIGINT, SIGTERM));

}  // namespace
