// The log on a terminal: lines reach it as they are written, a terminal that stopped taking
// them (Ctrl+S) never holds a write, and what it could not take is counted, never lost silently.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>

#include "platform/file_access.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_pair.h"
#include "tests/support/read_until_text.h"

namespace {

class StoppableTerminal : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(terminal_.ok());
    // Flow control by the reader, as on a terminal window: Ctrl+S stops the output, Ctrl+Q
    // lets it go on.
    probe_ = ::open(terminal_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe_, 0);
    termios settings = terminal_.slave_settings();
    settings.c_iflag |= IXON;
    ASSERT_EQ(::tcsetattr(probe_, TCSANOW, &settings), 0);
  }
  void TearDown() override {
    if (probe_ >= 0) ::close(probe_);
  }

  // Ctrl+S, then waits until the terminal takes no more bytes.
  bool Stop() {
    if (!terminal_.write("\x13")) return false;
    return eventually([this] { return !HasRoom(); }, std::chrono::seconds(60));
  }

  // Ctrl+Q, then waits until the terminal takes bytes again: it has room, or what a writer
  // gave it meanwhile is on its way to the far end.
  bool Release() {
    if (!terminal_.write("\x11")) return false;
    return eventually([this] { return HasRoom() || WaitingAtTheFarEnd() > 0; },
                      std::chrono::seconds(60));
  }

  // Runs the writes on a thread of their own; false when they are still waiting after 20 s,
  // and the terminal is hung up then so that they end.
  bool WritesWithoutWaiting(const std::function<void()>& writes) {
    std::future<void> done = std::async(std::launch::async, writes);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
    terminal_.hang_up();
    done.wait();
    return false;
  }

  // What the terminal shows, read until it holds at least `bytes` (enough to judge it) or a
  // minute passed.
  std::string Shown(std::size_t bytes) {
    std::string shown;
    read_until_text(terminal_.master_fd(), shown, holds_at_least(bytes));
    return shown;
  }

  // What reaches the terminal within `quiet_ms`, for a check that nothing does.
  std::string ShownWithin(int quiet_ms) {
    const std::vector<std::uint8_t> bytes = terminal_.read_until_quiet(quiet_ms, 2000);
    return std::string(bytes.begin(), bytes.end());
  }

  // A write to the terminal would take bytes now: a stopped terminal has no room.
  bool HasRoom() const {
    pollfd room{probe_, POLLOUT, 0};
    return ::poll(&room, 1, 0) == 1;
  }

  int WaitingAtTheFarEnd() const {
    int count = 0;
    return ::ioctl(terminal_.master_fd(), FIONREAD, &count) == 0 ? count : 0;
  }

  PtyPair terminal_;
  int probe_ = -1;
};

// One log line of 64 bytes, numbered.
std::string Line(int number) {
  char line[65];
  std::snprintf(line, sizeof line, "line %05d %52s\n", number, "");
  return line;
}

// The last bytes of a long text, for a failure message.
std::string EndOf(const std::string& text) {
  return text.size() <= 200 ? text : "..." + text.substr(text.size() - 200);
}

// The line of `shown` in which it first differs from `expected`, beside the line expected.
std::string LineOfFirstDifference(const std::string& shown, const std::string& expected) {
  const std::size_t end = std::min(shown.size(), expected.size());
  const auto at = static_cast<std::size_t>(
      std::mismatch(shown.begin(), shown.begin() + static_cast<long>(end), expected.begin()).first -
      shown.begin());
  const std::size_t line_end = at == 0 ? std::string::npos : shown.rfind('\n', at - 1);
  const std::size_t from = line_end == std::string::npos ? 0 : line_end + 1;
  return "\"" + shown.substr(from, 80) + "\" in place of \"" + expected.substr(from, 80) + "\"";
}

TEST_F(StoppableTerminal, StoppedTerminalNeverHoldsAWriteAndGetsTheLinesLater) {
  std::FILE* log = open_log_to_append(terminal_.slave_path());
  ASSERT_NE(log, nullptr);
  const std::string before = "before\n";
  std::fputs(before.c_str(), log);
  EXPECT_EQ(Shown(before.size()), before);
  ASSERT_TRUE(Stop());

  // The backlog takes 16384 lines of 64 bytes; 100 more are dropped.
  const int kept = static_cast<int>(log_backlog_limit / 64);
  const int written = kept + 100;
  ASSERT_TRUE(WritesWithoutWaiting([log, written] {
    for (int n = 0; n < written; ++n) std::fputs(Line(n).c_str(), log);
  })) << "a write waited for the stopped terminal";
  EXPECT_EQ(ShownWithin(100), "") << "nothing passes a stopped terminal";

  ASSERT_TRUE(Release());
  std::string expected;
  for (int n = 0; n < kept; ++n) expected += Line(n);
  expected += "Log-File: 100 Zeilen nicht geschrieben.\n";
  const std::string tick = "tick\n";
  // Later lines go on being printed while the terminal shows the backlog, as a running bridge
  // prints them, and come behind it. A line printed into a full backlog is dropped and counted,
  // by rule, so the test prints the next one only once the terminal has shown more since the
  // release than the test printed, with room for the count line to spare. The first line
  // begins with a piece of itself: a write, which hands the terminal what it takes of the
  // backlog where the log writes it out only as later text comes, and which waits in the
  // stream until its line ends.
  std::size_t printed = 0;
  const auto print = [log, &printed](const std::string& text) {
    std::fputs(text.c_str(), log);
    std::fflush(log);
    printed += text.size();
  };
  const std::size_t spare = 64;  // room for the count line and a tick
  print(tick.substr(0, 1));
  bool first_line_ended = false;
  std::string shown;
  read_until_text(terminal_.master_fd(), shown, holds_at_least(expected.size() + tick.size()),
                  std::chrono::seconds(60), [&] {
                    if (shown.size() < printed + spare) return;
                    print(first_line_ended ? tick : tick.substr(1));
                    first_line_ended = true;
                  });
  std::fclose(log);
  ASSERT_GE(shown.size(), expected.size() + tick.size())
      << "the terminal showed no more than this within a minute: " << EndOf(shown);
  EXPECT_TRUE(shown.compare(0, expected.size(), expected) == 0)
      << "the kept lines in order, then the count of those dropped; first difference in: "
      << LineOfFirstDifference(shown, expected);
  EXPECT_EQ(shown.substr(expected.size(), tick.size()), tick);
}

TEST_F(StoppableTerminal, LinesATerminalNeverTookAreCountedAtTheClose) {
  std::FILE* log = open_log_to_append(terminal_.slave_path());
  ASSERT_NE(log, nullptr);
  ASSERT_TRUE(Stop());
  ASSERT_TRUE(WritesWithoutWaiting([log] {
    std::fputs("one\ntwo\n", log);
    std::fputs("three\n", log);
  })) << "a write waited for the stopped terminal";
  testing::internal::CaptureStdout();
  std::fclose(log);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Log-File: 3 Zeilen nicht geschrieben.\n");
  terminal_.write("\x11");
}

TEST_F(StoppableTerminal, HungUpTerminalLosesTheLinesCountedAndNeverHoldsAWrite) {
  std::FILE* log = open_log_to_append(terminal_.slave_path());
  ASSERT_NE(log, nullptr);
  ::close(probe_);
  probe_ = -1;
  terminal_.hang_up();
  std::fputs("one\n", log);
  std::fputs("two\n", log);
  EXPECT_EQ(std::ferror(log), 0) << "the bridge's writes see no error";
  testing::internal::CaptureStdout();
  std::fclose(log);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Log-File: 2 Zeilen nicht geschrieben.\n");
}

}  // namespace
