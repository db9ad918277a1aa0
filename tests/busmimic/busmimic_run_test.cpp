/*
 * Checks how the simulator reads its command line and what whole runs print up to the point where
 * they stop. Word lists go through Parse into the same arguments the program uses, and Run hands
 * those to the program's main routine, catching its console text. Each run here ends with -1: on
 * wrong arguments, on a table or log that yields nothing, or on a device that cannot be opened.
 * Only the first two kinds end with the usage text.
 */
#include "tools/busmimic/busmimic_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scan_table_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Banner and usage are joined with the reports between them and compared to the character, so the
// blank lines at their ends matter.
const std::string banner =
    "busmimic\nSLCAN adapter simulator: answers from the scan table, replays a frame log\n\n";
const std::string usage =
    "\nusage:\n  busmimic <com dev> [ <scan table name> ] [ <log file name>] [ \"trace\" ]\n\n"
    "example: busmimic com3 ..\\scan_data.inc \n\n";

// The words include the program's name at the front, as argv does, so {"busmimic"} alone is a call
// without a device.
BusmimicArguments Parse(const std::vector<const char*>& words) {
  return parse_busmimic_arguments(static_cast<int>(words.size()), words.data());
}

// Building a std::string from a null pointer is undefined, so an absent name becomes a visible
// word. It also keeps "no name given" distinct from an empty name.
std::string Text(const char* text) { return text == nullptr ? "(none)" : text; }

// A last word "trace", in lower case only, is taken off first. A single remaining name is the log
// if its extension is .log in either case, otherwise the table. Two names are table and log in
// that order, and the second may have any extension, but a first one ending in .log is an error.
TEST(BusmimicArguments, EveryForm) {
  struct Case {
    std::vector<const char*> words;
    bool usage_error;
    const char* scan_table;
    const char* log_file;
    bool trace;
  };
  // ".log" has no extension and "logs.log\\table" has its dot in the folder part, so both count as
  // tables. Only one "trace" is taken off: of two, the first remains as a name too many. "busmimic
  // trace" leaves no device.
  const Case cases[] = {
      {{"busmimic", "COM3"}, false, nullptr, nullptr, false},
      {{"busmimic", "COM3", "trace"}, false, nullptr, nullptr, true},
      {{"busmimic", "COM3", "Trace"}, false, "Trace", nullptr, false},
      {{"busmimic", "COM3", "day.LOG"}, false, nullptr, "day.LOG", false},
      {{"busmimic", "COM3", "day.log", "trace"}, false, nullptr, "day.log", true},
      {{"busmimic", "COM3", "pump.inc", "frames.txt"}, false, "pump.inc", "frames.txt", false},
      {{"busmimic", "COM3", "pump.inc", "frames.log", "trace"},
       false,
       "pump.inc",
       "frames.log",
       true},
      {{"busmimic", "COM3", ".log"}, false, ".log", nullptr, false},
      {{"busmimic", "COM3", "logs.log\\table"}, false, "logs.log\\table", nullptr, false},
      {{"busmimic", "COM3", "a.log", "b.log"}, true, nullptr, nullptr, false},
      {{"busmimic", "COM3", "a.log", "b.inc"}, true, nullptr, nullptr, false},
      {{"busmimic"}, true, nullptr, nullptr, false},
      {{"busmimic", "trace"}, true, nullptr, nullptr, true},
      {{"busmimic", "COM3", "a.inc", "b.log", "c"}, true, nullptr, nullptr, false},
      {{"busmimic", "COM3", "a.inc", "b.log", "trace", "trace"}, true, nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* word : c.words) line += std::string(word) + " ";
    const BusmimicArguments arguments = Parse(c.words);
    EXPECT_EQ(arguments.usage_error, c.usage_error) << line;
    EXPECT_EQ(arguments.trace, c.trace) << line;
    // After a usage error only the flags are compared; the names are not part of the expectation.
    if (c.usage_error) continue;
    EXPECT_STREQ(arguments.device, "COM3") << line;
    EXPECT_EQ(Text(arguments.scan_table), Text(c.scan_table)) << line;
    EXPECT_EQ(Text(arguments.log_file), Text(c.log_file)) << line;
  }
}

class RunBusmimicTest : public ScanTableTest {
 protected:
  // The result is returned and the text comes back through `output`, which is replaced on each
  // call. Parsing happens inside, so a test gives the words as a user would type them.
  int Run(const std::vector<const char*>& words, std::string& output) {
    testing::internal::CaptureStdout();
    const int result = run_busmimic(Parse(words), system_wait_clock());
    output = testing::internal::GetCapturedStdout();
    return result;
  }
  TempDir dir_;
};

TEST_F(RunBusmimicTest, UsageErrorPrintsBannerAndUsage) {
  std::string output;
  EXPECT_EQ(Run({"busmimic"}, output), -1);
  EXPECT_EQ(output, banner + usage);
}

// A table that does not load does not stop the run at once: the log is still read and its count
// reported, and only then does the usage text follow. So a user sees both results in one go.
TEST_F(RunBusmimicTest, FailedScanTableStillReadsTheLog) {
  const std::string log = dir_.Write(
      "frames.log", "  1  1.1.2027 08:00:00.000       180 00 [7] d2 00 fa 00 0c 00 d7\n");
  const std::string table = dir_.File("missing.inc");
  std::string output;
  EXPECT_EQ(Run({"busmimic", "COM3", table.c_str(), log.c_str()}, output), -1);
  EXPECT_EQ(output, banner + "\nscan table \"" + table + "\" not loaded\n" +
                        "\nreading log file \"" + log + "\" ...\nlog file read: frame count 1\n\n" +
                        usage);
}

// The file opens, but no line of it reads as a frame. A count of 0 is treated like a wrong call
// and ends with the usage text.
TEST_F(RunBusmimicTest, LogWithoutFramesIsAnError) {
  const std::string log = dir_.Write("empty.log", "nothing to replay\n");
  std::string output;
  EXPECT_EQ(Run({"busmimic", "COM3", log.c_str()}, output), -1);
  EXPECT_EQ(output, banner + "\nreading log file \"" + log +
                        "\" ...\nlog file read: frame count 0\n\n" + usage);
}

// A frame log is found by its name as the scan table is: a name that names a file as written is
// that file, backslash and all; otherwise a backslash separates folders.
TEST_F(RunBusmimicTest, FrameLogNamedWithABackslashIsRead) {
  const std::string frame = "  1  1.1.2027 08:00:00.000       180 00 [7] d2 00 fa 00 0c 00 d7\n";
  std::filesystem::create_directory(dir_.path() / "day");
  // On Linux a backslash is an ordinary character in a file name, so this makes one file in the
  // top folder, not an entry in "day".
  const std::string as_written = dir_.Write("day\\frames.log", frame);
  dir_.Write("day/other.log", frame);
  // No file bears this name as written, so it is found only once the backslashes are read as
  // separators.
  const std::string with_separator = dir_.path().string() + "\\day\\other.log";
  for (const std::string& log : {as_written, with_separator}) {
    std::string output;
    // The device path does not exist, which ends the run right after the log has been read,
    // without waiting on a line.
    EXPECT_EQ(Run({"busmimic", "/nonexistent/tty", log.c_str()}, output), -1);
    const std::string read =
        banner + "\nreading log file \"" + log + "\" ...\nlog file read: frame count 1\n\n";
    // A result of 0 means the output starts with this text. What follows, about the device, is
    // left open.
    EXPECT_EQ(output.rfind(read, 0), 0u) << output;
    EXPECT_EQ(output.find("usage:"), std::string::npos) << output;
  }
}

// Here the arguments are right and only the device fails, so the usage text must not appear. The
// load is reported before the device is tried, and the table in memory then holds the one saved
// row.
TEST_F(RunBusmimicTest, LoadedTableIsReportedThenADeviceThatDoesNotOpenEndsTheRun) {
  std::vector<scan_data> rows = {{0x180, 0x000c, 0x00d7}};
  UseRows(rows);
  const std::string table = dir_.File("table.inc");
  ASSERT_TRUE(save_scan_table(table.c_str()));
  std::string output;
  EXPECT_EQ(Run({"busmimic", "/nonexistent/tty", table.c_str()}, output), -1);
  EXPECT_EQ(output.rfind(banner + "\nscan table \"" + table + "\" loaded\n", 0), 0u) << output;
  EXPECT_EQ(output.find("usage:"), std::string::npos) << output;
  EXPECT_EQ(scan_data_count, 1);
}

}  // namespace
