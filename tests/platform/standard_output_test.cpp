#include "platform/console_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "platform/stop_signal.h"
#include "tests/support/stop_test_process.h"

namespace {

// A console of either kind: the descriptor the program writes (which its shell shares) and
// the far end, which a terminal emulator or the pipe's reader holds.
struct Console {
  int written = -1;
  int far_end = -1;

  explicit Console(const std::string& kind) {
    int fds[2] = {-1, -1};
    if (kind == "pipe") {
      if (pipe2(fds, O_CLOEXEC) == 0) {
        written = fds[1];
        far_end = fds[0];
      }
    } else if (openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) == 0) {
      termios raw{};
      tcgetattr(fds[1], &raw);
      cfmakeraw(&raw);
      tcsetattr(fds[1], TCSANOW, &raw);
      written = fds[1];
      far_end = fds[0];
    }
  }
  ~Console() {
    if (written >= 0) close(written);
    if (far_end >= 0) close(far_end);
  }

  bool has_room(int timeout_ms) const {
    pollfd room{written, POLLOUT, 0};
    return poll(&room, 1, timeout_ms) == 1;
  }

  // The bytes that wait unread at the far end.
  int waiting() const {
    int count = 0;
    return ioctl(far_end, FIONREAD, &count) == 0 ? count : -1;
  }

  // Until the console takes nothing more: no room, or nothing more arriving at the far end
  // for 200 ms. A terminal can show room that its writer is never woken for (the room comes
  // back inside the terminal without a reader), so room alone does not say the writer goes on.
  void wait_until_full() const {
    int last = waiting();
    auto unchanged_since = std::chrono::steady_clock::now();
    while (has_room(0) &&
           std::chrono::steady_clock::now() - unchanged_since < std::chrono::milliseconds(200)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const int now = waiting();
      if (now != last) {
        last = now;
        unchanged_since = std::chrono::steady_clock::now();
      }
    }
  }

  // Reads what reaches the far end until it ends with `end` (never, when empty) or nothing
  // came for quiet_ms.
  std::string read_until(const std::string& end, int quiet_ms) const {
    std::string got;
    char chunk[4096];
    pollfd input{far_end, POLLIN, 0};
    while ((end.empty() || !got.ends_with(end)) && poll(&input, 1, quiet_ms) == 1) {
      const ssize_t n = read(far_end, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }
};

const char* const console_kinds[] = {"pipe", "terminal"};

std::string numbered_lines(int count) {
  std::string lines;
  for (int line = 0; line < count; ++line)
    lines += "line " + std::to_string(line) + " of the run\n";
  return lines;
}

// A reader that takes a little now and then: the writer waits for room again and again, and
// every byte arrives once, in order. The descriptor the shell shares stays blocking.
TEST(ConsoleStream, EveryLineReachesASlowReaderInOrder) {
  const std::string lines = numbered_lines(8000);  // some 160 kB, several times what fits
  for (const char* kind : console_kinds) {
    Console console(kind);
    ASSERT_GE(console.written, 0) << kind;
    std::FILE* stream = open_console_stream(console.written);
    ASSERT_NE(stream, nullptr) << kind;
    auto writer = std::async(std::launch::async, [&] {
      for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at) + 1;
        std::fputs(lines.substr(at, end - at).c_str(), stream);
        at = end;
      }
      return std::fclose(stream);
    });
    std::string got;
    char chunk[1000];
    while (got.size() < lines.size()) {
      pollfd input{console.far_end, POLLIN, 0};
      if (poll(&input, 1, 5000) != 1) break;
      const ssize_t n = read(console.far_end, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(5)), std::future_status::ready) << kind;
    EXPECT_EQ(writer.get(), 0) << kind;
    EXPECT_TRUE(got == lines) << kind << ": " << got.size() << " of " << lines.size() << " bytes";
    EXPECT_EQ(fcntl(console.written, F_GETFL) & O_NONBLOCK, 0) << kind;
  }
}

// A file never waits for a reader, and its offset is shared with the shell's other
// descriptors of it (2>&1, >>): it keeps the usual stream.
TEST(ConsoleStream, AFileKeepsTheUsualStream) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(open_console_stream(fileno(file)), nullptr);
  std::fclose(file);
}

// A writer held by a console that takes nothing ends at a stop, what did not fit dropped; a
// line written after the stop still reaches a console that has room for it. The stop is the
// process's and stays: each kind of console has a stop test process of its own.
TEST(ConsoleStream, AStopFreesAHeldWriterAndLaterLinesGoOutAsFarAsTheyFit) {
  const std::string filler = numbered_lines(2000);  // some 40 kB
  for (const char* kind : console_kinds) {
    SCOPED_TRACE(kind);
    expect_stop_test_passes([&] {
      Console console(kind);
      std::FILE* stream = open_console_stream(console.written);
      if (stream == nullptr) return StopTestResult::set_up_failed;
      auto writer = std::async(std::launch::async, [&] {
        for (int copy = 0; copy < 4; ++copy) std::fputs(filler.c_str(), stream);
        return std::fflush(stream);
      });
      console.wait_until_full();
      if (writer.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
        std::fprintf(stderr, "the writer was not held\n");
        return StopTestResult::set_up_failed;
      }
      note_stop_signal();
      if (writer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::fprintf(stderr, "the writer is still held after the stop\n");
        return StopTestResult::failed;
      }
      // The console is read again.
      console.read_until("", 50);
      if (!console.has_room(5000)) return StopTestResult::set_up_failed;
      std::fputs("after the stop\n", stream);
      std::fflush(stream);
      const bool came = console.read_until("after the stop\n", 5000).ends_with("after the stop\n");
      if (!came) std::fprintf(stderr, "the line after the stop did not come\n");
      return passed_if(came);
    });
  }
  EXPECT_FALSE(stop_signal_received()) << "the children's stop stays theirs";
}

}  // namespace
