// quendel_dos's command line and the ways its start can fail, run in the test's process.

#include "tools/quendel_dos/quendel_dos.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/device_code.h"
#include "bridge/device_side.h"
#include "tests/support/case_printing.h"
#include "tests/support/scan_table_fixture.h"
#include "tools/quendel_dos/command_line.h"

namespace {

using case_printing::PrintTo;

// One command line and what the parser should make of it; `port` and `scan_file` count only where
// `usable` is true.
struct CommandLineCase {
  const char* name;
  std::vector<const char*> words;  // after the program name
  bool usable;
  const char* port;
  const char* scan_file;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, CountsWordsWithoutALastTrace) {
  const CommandLineCase& c = GetParam();
  // The program name takes the first place, as in a real argv, so the words of a case start at
  // index 1.
  std::vector<const char*> argv = {"quendel_dos"};
  argv.insert(argv.end(), c.words.begin(), c.words.end());
  const DosCommandLine line = read_command_line(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(line.usable, c.usable);
  // An unusable line ends the check here: its port and table are left open, and the empty strings
  // in those cases are never compared.
  if (!c.usable) return;
  EXPECT_EQ(line.port, c.port);
  EXPECT_EQ(line.scan_file, c.scan_file);
}

// A last word "trace" is taken off before the rest are counted, and one or two must remain: "COM4
// t.inc trace" leaves two, "trace" alone leaves none, "a b c trace" leaves three. The match is by
// case, so "Trace" is a table name.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineTest,
    testing::Values(CommandLineCase{"PortAlone", {"COM4"}, true, "COM4", ""},
                    CommandLineCase{"PortAndTrace", {"COM4", "trace"}, true, "COM4", ""},
                    CommandLineCase{"PortAndTable", {"COM4", "t.inc"}, true, "COM4", "t.inc"},
                    CommandLineCase{
                        "TableAndTrace", {"COM4", "t.inc", "trace"}, true, "COM4", "t.inc"},
                    CommandLineCase{"TraceIsExact", {"COM4", "Trace"}, true, "COM4", "Trace"},
                    CommandLineCase{"Nothing", {}, false, "", ""},
                    CommandLineCase{"TraceAlone", {"trace"}, false, "", ""},
                    CommandLineCase{"ThreeWords", {"COM4", "t.inc", "x"}, false, "", ""},
                    CommandLineCase{"FourWithTrace", {"a", "b", "c", "trace"}, false, "", ""}),
    CaseName());

const std::string banner =
    "quendel (simulation only)\n"
    "ComfortSoft bridge answering from the scan table; Ctrl+C stops it\n"
    "\n";

class RunQuendelDosTest : public ScanTableTest {
 protected:
  // A run can leave its port behind in the global `cs_port`, even when it fails. It is deleted and
  // nulled here so that the next test's null check speaks of its own run; where no port was made,
  // the delete does nothing.
  void TearDown() override {
    delete cs_port;
    cs_port = nullptr;
    device_side = dsSimulation;
    ScanTableTest::TearDown();
  }

  // Returns the exit code and puts all that the run wrote to stdout in `printed`.
  int Run(const DosCommandLine& line, std::string& printed) {
    testing::internal::CaptureStdout();
    const int code = run_quendel_dos(line);
    printed = testing::internal::GetCapturedStdout();
    return code;
  }

  static DosCommandLine Line(const char* port, const std::string& scan_file = "") {
    DosCommandLine line;
    line.usable = true;
    line.port = port;
    line.scan_file = scan_file;
    return line;
  }
};

// A default `DosCommandLine` is not usable, so the run ends with 1 after the banner and the usage
// text.
TEST_F(RunQuendelDosTest, UsageForAWrongCount) {
  std::string printed;
  EXPECT_EQ(Run(DosCommandLine{}, printed), 1);
  EXPECT_EQ(printed, banner +
                         "usage:\n\n  quendel_dos <serial port to ComfortSoft> [ <scan_data "
                         "table> ]\n\n  quendel_dos COM4 \"..\\scan_data.inc\"\n\n");
}

TEST_F(RunQuendelDosTest, MissingScanTable) {
  std::string printed;
  EXPECT_EQ(Run(Line("COM4", "/nonexistent/scan.inc"), printed), -1);
  EXPECT_EQ(printed, banner + "Tabelle \"/nonexistent/scan.inc\" nicht geladen\n");
  EXPECT_EQ(cs_port, nullptr) << "no port is created before the table and code are there";
}

TEST_F(RunQuendelDosTest, TableWithoutDeviceCode) {
  std::vector<scan_data> rows = {{0x180, 0x000c, 0x00d7}};
  UseRows(rows);
  // The process id in the name keeps test processes running side by side from sharing the file.
  const std::string path =
      std::filesystem::temp_directory_path() / ("dos_no_code_" + std::to_string(getpid()) + ".inc");
  ASSERT_TRUE(save_scan_table(path.c_str()));
  std::string printed;
  EXPECT_EQ(Run(Line("COM4", path), printed), -2);
  std::filesystem::remove(path);
  EXPECT_EQ(printed, banner + "Tabelle \"" + path + "\" geladen\nungueltiges Kennwort\n");
  EXPECT_EQ(cs_port, nullptr);
}

TEST_F(RunQuendelDosTest, LongPortNameIsNotOpened) {
  std::string printed;
  EXPECT_EQ(Run(Line("pts/12345678"), printed), -4);
  // 18951 is 0x4A07: high byte 74, low byte 7, hence "74-07". `rfind` from position 0 tests for a
  // prefix, leaving open what is printed between it and the ending.
  EXPECT_EQ(printed.rfind(banner + "Kennwort: 18951  Version: 74-07\n", 0), 0u) << printed;
  EXPECT_TRUE(printed.ends_with("not started\n")) << printed;
  // The failed open leaves the port object in place, with its line settings already made.
  ASSERT_NE(cs_port, nullptr);
  EXPECT_FALSE(cs_port->IsOpen());
  EXPECT_EQ(cs_port->Baudrate, 2400);
  EXPECT_EQ(cs_port->Parity, 2);
  EXPECT_EQ(cs_port->StopBits, 2);
}

}  // namespace
