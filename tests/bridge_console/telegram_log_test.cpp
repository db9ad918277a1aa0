// The telegram log and the lines that go to the console only or to both.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/bridge_loop.h"
#include "tests/bridge_console/bridge_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/pty_pair.h"
#include "tests/support/read_until_text.h"
#include "tests/support/temp_dir.h"

namespace {

// PathOf only builds a path inside the temporary folder and creates nothing there, which the tests
// for missing files rely on.
class TelegramLogTest : public BridgeTest {
 protected:
  std::string PathOf(const char* name) const { return folder_.File(name); }

 private:
  TempDir folder_;
};

TEST_F(TelegramLogTest, LinesGoWhereTheyBelong) {
  const std::string path = PathOf("cs_log.txt");
  set_log_file(true, path.c_str());
  // The rest of the test reads this file, so it stops here if the log did not open.
  ASSERT_NE(log_file, nullptr);
  UseLine();
  FilterFlags flags;
  // Adds the "recv CS:" lines, which show what the bridge answered. The flag for the requests
  // stays as it is, so no "send CS:" line is expected.
  flags.recv_cs = true;
  const BridgeFilters filters = flags.filters();
  testing::internal::CaptureStdout();
  handle_telegram(cs_read_telegram(0x180, 0x000c).data(), filters);
  CsTelegram bad = cs_read_telegram(0x180, 0x000c);
  // Spoils the sum, 0x0117 to 0x0116, so that the second telegram takes the refusal path.
  bad[11] ^= 1;
  handle_telegram(bad.data(), filters);
  const std::string console = testing::internal::GetCapturedStdout();
  // Closing comes before the file is read back, so that every line has reached it.
  set_log_file(false, "");
  EXPECT_EQ(log_file, nullptr);

  // The refusal is ten bytes of aa followed by their sum: 10 times 170 is 1700, or 0x06a4.
  EXPECT_EQ(console,
            "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"
            "recv CS: 03000d0200fa000c00d701ef\n"
            "invalid: 0d00030100fa000c00000116\n"
            "recv CS: aaaaaaaaaaaaaaaaaaaa06a4\n");
  // The byte lines only in the log; "invalid" only on the console; LF alone ends each line.
  EXPECT_EQ(file_contents(path),
            "send: 0d 00 03 01 00 fa 00 0c 00 00 01 17\n"
            "recv: 03 00 0d 02 00 fa 00 0c 00 d7 01 ef\n"
            "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"
            "recv CS: 03000d0200fa000c00d701ef\n"
            "send: 0d 00 03 01 00 fa 00 0c 00 00 01 16\n"
            "recv CS: aaaaaaaaaaaaaaaaaaaa06a4\n");
}

// While a log is open, a request for another one changes nothing. Only after a close does the next
// open count, and it adds to the file instead of emptying it.
TEST_F(TelegramLogTest, SecondOpenKeepsTheFirstFileAndReopenAppends) {
  const std::string first = PathOf("first.txt");
  const std::string second = PathOf("second.txt");
  set_log_file(true, first.c_str());
  set_log_file(true, second.c_str());
  testing::internal::CaptureStdout();
  // Goes to the first file although the second was asked for last.
  log_send_cs(cs_identification_telegram().data());
  set_log_file(false, "");
  set_log_file(true, first.c_str());
  // Eight bytes of 0x55 make 0x02a8, and the value 1 brings the sum to 0x02a9. This line must
  // follow the earlier one in the same file.
  log_recv_cs(cs_ack_value_telegram(1).data());
  set_log_file(false, "");
  // The text is not needed, but the capture has to end here, or it would still hold stdout when
  // the next test starts its own.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(file_contents(first),
            "send CS: 0d000d01000b000000000026\n"
            "recv CS: 5555555555555555000102a9\n");
  // The ignored open must not leave even an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(second));
}

// Neither folder of the path exists, so the open fails. The failure is reported once, and the byte
// line after it goes nowhere, because without a log it has no other target.
TEST_F(TelegramLogTest, UnopenableLogIsReportedAndSkipped) {
  const std::string path = PathOf("missing/dir/log.txt");
  testing::internal::CaptureStdout();
  set_log_file(true, path.c_str());
  log_cs_bytes(true, cs_identification_telegram().data());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Log-File \"" + path + "\" konnte nicht geoeffnet werden.\n");
  EXPECT_EQ(log_file, nullptr);
}

// A pipe, a socket or a folder is refused as a file that cannot be opened: a named pipe that
// nobody reads would take the log lines until it is full and then hold the program in its
// next write. Refusing it does not wait for a reader of the pipe.
TEST_F(TelegramLogTest, PipeSocketAndFolderAreRefused) {
  const std::string fifo = PathOf("log.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = PathOf("folder");
  std::filesystem::create_directory(folder);
  // The check has to look at what the link leads to, since the link itself is neither a pipe nor a
  // regular file.
  const std::string link_to_fifo = PathOf("link.txt");
  std::filesystem::create_symlink(fifo, link_to_fifo);
  const std::string socket_path = PathOf("log.socket");
  // Binding a Unix socket is what puts a socket entry into the folder, so the descriptor stays
  // open only for the length of the test.
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A refused log costs only the log: the telegram line still appears on the console after the
  // message.
  for (const std::string& target : {fifo, folder, link_to_fifo, socket_path}) {
    testing::internal::CaptureStdout();
    set_log_file(true, target.c_str());
    log_send_cs(cs_identification_telegram().data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Log-File \"" + target +
                                                          "\" konnte nicht geoeffnet werden.\n"
                                                          "send CS: 0d000d01000b000000000026\n")
        << target;
    EXPECT_EQ(log_file, nullptr) << target;
    // If a target were taken by mistake, this closes it; otherwise the open log would make the
    // next pass's request ignored and spoil its result too.
    set_log_file(false, "");
  }
  ::close(socket_fd);
}

// A character device is a log target: /dev/null to drop the lines, a terminal to watch them.
TEST_F(TelegramLogTest, DevNullAndATerminalAreTaken) {
  testing::internal::CaptureStdout();
  set_log_file(true, "/dev/null");
  // Noted now and checked after the capture has ended, because gtest reports failures on stdout
  // and the capture would swallow the message.
  const bool opened = log_file != nullptr;
  log_send_cs(cs_identification_telegram().data());
  set_log_file(false, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "send CS: 0d000d01000b000000000026\n");
  EXPECT_TRUE(opened);

  PtyPair terminal;
  ASSERT_TRUE(terminal.ok());
  testing::internal::CaptureStdout();
  set_log_file(true, terminal.slave_path().c_str());
  // Kept as the text of the failure message, since it says why the terminal was not taken.
  const std::string opening = testing::internal::GetCapturedStdout();
  ASSERT_NE(log_file, nullptr) << opening;
  // Each line, read until its end has come.
  const auto whole_line = [](const std::string& shown) { return shown.ends_with('\n'); };
  // Each line is read from the terminal's other end before the next is written. Lines held back in
  // a buffer until the close would not arrive in time.
  testing::internal::CaptureStdout();
  log_send_cs(cs_identification_telegram().data());
  std::string line;
  read_until_text(terminal.master_fd(), line, whole_line);
  // With false the bytes are labelled "recv:", with true "send:". This form does not appear in the
  // captured console text.
  log_cs_bytes(false, cs_ack_value_telegram(1).data());
  std::string bytes_line;
  read_until_text(terminal.master_fd(), bytes_line, whole_line);
  set_log_file(false, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "send CS: 0d000d01000b000000000026\n");
  EXPECT_EQ(line, "send CS: 0d000d01000b000000000026\n")
      << "each line reaches the terminal as it is written";
  EXPECT_EQ(bytes_line, "recv: 55 55 55 55 55 55 55 55 00 01 02 a9\n");
}

// Both outcomes of a load print one line and give the matching result. The good case saves a table
// of one row of receiver, index and value, then loads that same file.
TEST_F(TelegramLogTest, ScanTableLoadIsReported) {
  const std::string missing = PathOf("none.inc");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(load_scan_table_verbose(missing.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tabelle \"" + missing + "\" nicht geladen\n");

  std::vector<scan_data> rows = {{0x180, 0x000c, 0x0064}};
  UseRows(rows);
  const std::string saved = PathOf("small.inc");
  ASSERT_TRUE(save_scan_table(saved.c_str()));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(load_scan_table_verbose(saved.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tabelle \"" + saved + "\" geladen\n");
  // Starts at 0, so the 0x0064 checked below can only have come from the table.
  uint16_t value = 0;
  EXPECT_TRUE(simulate_read(0x180, 0x000c, value));
  EXPECT_EQ(value, 0x0064);
}

}  // namespace
