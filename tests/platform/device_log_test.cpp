// The log on a terminal: lines reach it as they are written, a terminal that stopped taking
// them (Ctrl+S) never holds a write, and what it could not take is counted, never lost silently.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>

#include "platform/file_access.h"
#include "tests/support/pty_pair.h"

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
    for (int attempt = 0; attempt < 400; ++attempt) {
      if (::write(probe_, "p", 1) < 0 && errno == EAGAIN) return true;
      terminal_.read_until_quiet(5, 50);
    }
    return false;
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

  // What the terminal shows within a short while.
  std::string Shown(int quiet_ms = 20) {
    const std::vector<std::uint8_t> bytes = terminal_.read_until_quiet(quiet_ms, 2000);
    return std::string(bytes.begin(), bytes.end());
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

TEST_F(StoppableTerminal, StoppedTerminalNeverHoldsAWriteAndGetsTheLinesLater) {
  std::FILE* log = open_log_to_append(terminal_.slave_path());
  ASSERT_NE(log, nullptr);
  std::fputs("before\n", log);
  EXPECT_EQ(Shown(), "before\n");
  ASSERT_TRUE(Stop());

  // The backlog takes 16384 lines of 64 bytes; 100 more are dropped.
  const int kept = static_cast<int>(log_backlog_limit / 64);
  const int written = kept + 100;
  ASSERT_TRUE(WritesWithoutWaiting([log, written] {
    for (int n = 0; n < written; ++n) std::fputs(Line(n).c_str(), log);
  })) << "a write waited for the stopped terminal";
  EXPECT_EQ(Shown(100), "") << "nothing passes a stopped terminal";

  ASSERT_TRUE(terminal_.write("\x11"));
  std::string expected;
  for (int n = 0; n < kept; ++n) expected += Line(n);
  expected += "Log-File: 100 Zeilen nicht geschrieben.\n";
  std::string shown;
  // Each later line hands the terminal what it takes of the backlog.
  for (int tick = 0; tick < 20000 && shown.size() < expected.size(); ++tick) {
    std::fputs("tick\n", log);
    shown += Shown(1);
  }
  std::fclose(log);
  ASSERT_GE(shown.size(), expected.size());
  EXPECT_TRUE(shown.compare(0, expected.size(), expected) == 0)
      << "the kept lines in order, then the count of those dropped";
  EXPECT_EQ(shown.substr(expected.size(), 5), "tick\n");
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
