#include "platform/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>
#include <filesystem>
#include <set>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "platform/stop_signal.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/read_until_text.h"
#include "tests/support/stop_test_process.h"
#include "tests/support/test_console.h"
#include "tests/support/text_lines.h"
#include "tests/support/thread_wakeups.h"

namespace {

using namespace std::chrono_literals;

const TestConsole::Kind console_kinds[] = {TestConsole::Kind::pipe, TestConsole::Kind::terminal};

const char* name_of(TestConsole::Kind kind) {
  return kind == TestConsole::Kind::pipe ? "pipe" : "terminal";
}

std::string numbered_lines(int count) {
  std::string lines;
  for (int line = 0; line < count; ++line)
    lines += "line " + std::to_string(line) + " of the run\n";
  return lines;
}

void print_each_line(const std::string& lines, std::FILE* stream) {
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at) + 1;
    std::fputs(lines.substr(at, end - at).c_str(), stream);
    at = end;
  }
}

// The ids of this process's threads.
std::set<long> own_threads() {
  std::set<long> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    threads.insert(std::stol(task.path().filename().string()));
  return threads;
}

// The one stream writer started since `before` was taken (a sanitizer may start a thread of
// its own beside it); -1 when there is not exactly one.
long the_new_writer(const std::set<long>& before) {
  long found = -1;
  for (const long thread : own_threads()) {
    if (before.count(thread) != 0) continue;
    std::ifstream name("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string named;
    std::getline(name, named);
    if (named != "line writer") continue;
    if (found >= 0) return -1;
    found = thread;
  }
  return found;
}

// A reader that takes a little now and then: the writer waits for room again and again, and
// every byte arrives once, in order. The descriptor the shell shares stays blocking.
TEST(StandardOutputWaitingForTheReader, EveryLineReachesASlowReaderInOrder) {
  const std::string lines = numbered_lines(8000);  // some 160 kB, several times what fits
  for (const TestConsole::Kind kind : console_kinds) {
    TestConsole console(kind);
    ASSERT_GE(console.written(), 0) << name_of(kind);
    std::FILE* stream =
        open_standard_output_stream(console.written(), WhenConsoleHeld::wait_for_reader);
    ASSERT_NE(stream, nullptr) << name_of(kind);
    auto writer = std::async(std::launch::async, [&] {
      print_each_line(lines, stream);
      return std::fclose(stream);
    });
    std::string got;
    char chunk[1000];
    while (got.size() < lines.size()) {
      pollfd input{console.far_end(), POLLIN, 0};
      if (poll(&input, 1, 5000) != 1) break;
      const ssize_t n = read(console.far_end(), chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(5)), std::future_status::ready) << name_of(kind);
    EXPECT_EQ(writer.get(), 0) << name_of(kind);
    EXPECT_TRUE(got == lines) << name_of(kind) << ": " << got.size() << " of " << lines.size()
                              << " bytes";
    EXPECT_EQ(fcntl(console.written(), F_GETFL) & O_NONBLOCK, 0) << name_of(kind);
  }
}

// A file never waits for a reader, and its offset is shared with the shell's other
// descriptors of it (2>&1, >>): it keeps the usual stream.
TEST(StandardOutput, AFileKeepsTheUsualStream) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(open_standard_output_stream(fileno(file), WhenConsoleHeld::drop_lines), nullptr);
  EXPECT_EQ(open_standard_output_stream(fileno(file), WhenConsoleHeld::wait_for_reader), nullptr);
  std::fclose(file);
}

// A writer held by a console that takes nothing ends at a stop, what did not fit dropped; a
// line written after the stop still reaches a console that has room for it. The stop is the
// process's and stays: each kind of console has a stop test process of its own.
TEST(StandardOutputWaitingForTheReader, AStopFreesAHeldWriterAndLaterLinesGoOutAsFarAsTheyFit) {
  const std::string filler = numbered_lines(2000);  // some 40 kB
  for (const TestConsole::Kind kind : console_kinds) {
    SCOPED_TRACE(name_of(kind));
    expect_stop_test_passes([&] {
      TestConsole console(kind);
      std::FILE* stream =
          open_standard_output_stream(console.written(), WhenConsoleHeld::wait_for_reader);
      if (stream == nullptr) return StopTestResult::set_up_failed;
      console.hold();
      auto writer = std::async(std::launch::async, [&] {
        for (int copy = 0; copy < 4; ++copy) std::fputs(filler.c_str(), stream);
        return std::fflush(stream);
      });
      console.wait_until_full(10000);
      if (writer.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
        std::fprintf(stderr, "the writer was not held\n");
        return StopTestResult::set_up_failed;
      }
      note_stop_signal();
      if (writer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::fprintf(stderr, "the writer is still held after the stop\n");
        return StopTestResult::failed;
      }
      // The console is read again: it gets whole lines, never the piece of one that the stop
      // cut.
      // A line printed while what waited still fills the queue is left out: it is printed
      // again until one comes.
      console.release();
      std::string got;
      const bool came = read_until_text(
          console.far_end(), got,
          [](const std::string& shown) { return shown.ends_with("after the stop\n"); }, 60s,
          [stream] {
            std::fputs("after the stop\n", stream);
            std::fflush(stream);
          });
      if (!came) std::fprintf(stderr, "the line after the stop did not come\n");
      std::string rest;
      for (const std::string& line : text_lines::whole_lines(got, &rest)) {
        if (!text_lines::number_between(line, "line ", " of the run") &&
            !text_lines::left_out_count(line) && line != "after the stop") {
          std::fprintf(stderr, "a piece of a line: %s\n", line.c_str());
          return StopTestResult::failed;
        }
      }
      // Before the console goes: a reader gone ends the program by SIGPIPE.
      std::fclose(stream);
      return passed_if(came);
    });
  }
  EXPECT_FALSE(stop_signal_received()) << "the children's stop stays theirs";
}

// What a held console gets once it is read again: runs of the numbered lines, each whole and
// in order from the first on, and where lines were left out, one line with their count.
struct AfterRelease {
  int lines_accounted = 0;  // numbered lines seen plus those counted as left out
  int count_lines = 0;
  std::string fault;  // the first line that is no numbered line or count line in place
};

AfterRelease read_after_release(const std::string& got) {
  AfterRelease seen;
  std::string rest;
  for (const std::string& line : text_lines::whole_lines(got, &rest)) {
    if (text_lines::number_between(line, "line ", " of the run") == seen.lines_accounted) {
      ++seen.lines_accounted;
    } else if (const auto count = text_lines::left_out_count(line)) {
      seen.lines_accounted += static_cast<int>(*count);
      ++seen.count_lines;
    } else {
      seen.fault = line;
      return seen;
    }
  }
  if (!rest.empty()) seen.fault = rest + " (no line end)";
  return seen;
}

// A program that serves a line prints on while nobody reads its console: no print waits, and
// once the console takes output again it gets whole lines in order and the count of those
// left out, first without anything printed after the release and then with a line printed.
TEST(StandardOutputDroppingLines, AHeldConsoleCostsWholeLinesCountedOnceItTakesOutputAgain) {
  const int printed = 20000;  // some 400 kB, many times what the console and the queue hold
  const std::string lines = numbered_lines(printed);
  for (const TestConsole::Kind kind : console_kinds) {
    SCOPED_TRACE(name_of(kind));
    TestConsole console(kind);
    ASSERT_GE(console.written(), 0);
    console.hold();
    std::FILE* stream = open_standard_output_stream(console.written(), WhenConsoleHeld::drop_lines);
    ASSERT_NE(stream, nullptr);
    auto printer = std::async(std::launch::async, [&] {
      print_each_line(lines, stream);
      return std::fflush(stream);
    });
    ASSERT_EQ(printer.wait_for(20s), std::future_status::ready) << "a print waited";
    EXPECT_EQ(printer.get(), 0);
    console.release();
    std::string got;
    read_until_text(console.far_end(), got, [printed](const std::string& shown) {
      return read_after_release(shown).lines_accounted == printed;
    });
    const AfterRelease seen = read_after_release(got);
    EXPECT_EQ(seen.fault, "");
    EXPECT_GE(seen.count_lines, 1);
    EXPECT_EQ(seen.lines_accounted, printed);
    std::fputs("printed after the release\n", stream);
    std::fflush(stream);
    EXPECT_EQ(console.read_until("\n", 5000), "printed after the release\n");
    EXPECT_EQ(std::fclose(stream), 0);
  }
}

// The end of a program that serves a line does not wait for a held console either.
TEST(StandardOutputDroppingLines, TheEndDoesNotWaitForAHeldConsole) {
  const std::string lines = numbered_lines(5000);
  for (const TestConsole::Kind kind : console_kinds) {
    SCOPED_TRACE(name_of(kind));
    TestConsole console(kind);
    console.hold();
    std::FILE* stream = open_standard_output_stream(console.written(), WhenConsoleHeld::drop_lines);
    ASSERT_NE(stream, nullptr);
    print_each_line(lines, stream);
    auto end = std::async(std::launch::async, [&] { return std::fclose(stream); });
    ASSERT_EQ(end.wait_for(10s), std::future_status::ready) << "the end waited";
    EXPECT_EQ(end.get(), 0);
  }
}

// While a held console keeps bytes waiting, the stream looks at it again once a second and
// wakes for nothing else: over two seconds of holding, a few wake-ups of its writer at the
// most, by either rule.
TEST(StandardOutput, AHeldConsoleCostsTheWriterAtMostOneWakeUpASecond) {
  const std::string lines = numbered_lines(10000);
  for (WhenConsoleHeld rule : {WhenConsoleHeld::drop_lines, WhenConsoleHeld::wait_for_reader}) {
    for (const TestConsole::Kind kind : console_kinds) {
      SCOPED_TRACE(std::string(name_of(kind)) +
                   (rule == WhenConsoleHeld::drop_lines ? " dropping lines" : " waiting"));
      TestConsole console(kind);
      console.hold();
      const std::set<long> threads_before = own_threads();
      std::FILE* stream = open_standard_output_stream(console.written(), rule);
      ASSERT_NE(stream, nullptr);
      const long writer = the_new_writer(threads_before);
      if (writer <= 0) {
        std::fclose(stream);  // before the console goes
        FAIL() << "no writer thread of the stream's own";
      }
      // The end waits for the reader by the second rule, so the console is read until then.
      auto printer = std::async(std::launch::async, [&] {
        print_each_line(lines, stream);
        return std::fclose(stream);
      });
      console.wait_until_full(10000);
      const long before = voluntary_switches_of_thread(static_cast<std::uint32_t>(writer));
      std::this_thread::sleep_for(2s);
      const long after = voluntary_switches_of_thread(static_cast<std::uint32_t>(writer));
      EXPECT_LE(after - before, 5) << "wake-ups of the writer in 2 s of holding";
      console.release();
      while (printer.wait_for(0s) != std::future_status::ready) console.read_until("", 20);
      EXPECT_EQ(printer.get(), 0);
    }
  }
}

// A console that went away (a pipe whose reader left, with SIGPIPE ignored as a program may
// have it) is an error that the stream reports, by either rule, instead of a print taken.
TEST(StandardOutput, AConsoleGoneIsReportedAsAnError) {
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  for (WhenConsoleHeld rule : {WhenConsoleHeld::drop_lines, WhenConsoleHeld::wait_for_reader}) {
    TestConsole console(TestConsole::Kind::pipe);
    std::FILE* stream = open_standard_output_stream(console.written(), rule);
    ASSERT_NE(stream, nullptr);
    console.close_far_end();
    bool reported = false;
    for (int line = 0; line < 5000 && !reported; ++line) {
      reported = std::fputs("a line for nobody\n", stream) == EOF || std::fflush(stream) == EOF;
      if (!reported) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(reported);
    std::fclose(stream);
  }
  sigaction(SIGPIPE, &before, nullptr);
}

// A child process with `console` as its standard output and error; its exit code or 128 +
// the signal that ended it, -1 when it did not end within the program end limit (then killed).
class ConsoleChild {
 public:
  ConsoleChild(TestConsole& console, const std::function<void()>& body) {
    pid_ = fork();
    if (pid_ == 0) {
      // The console's reader is the test alone.
      close(console.far_end());
      dup2(console.written(), STDOUT_FILENO);
      dup2(console.written(), STDERR_FILENO);
      body();
      std::exit(0);
    }
    console.close_written();
  }
  ~ConsoleChild() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  int Exit() {
    if (status_) return *status_;
    for (int waited_ms = 0; waited_ms < program_end_limit_ms; waited_ms += 5) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        return *status_;
      }
      std::this_thread::sleep_for(5ms);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Everything that reaches the far end until the child is gone and its console with it (the
// pipe's end, or a terminal's EIO once what was written has been read).
std::string read_until_gone(TestConsole& console) {
  std::string got;
  read_until_text(console.far_end(), got, [](const std::string&) { return false; },
                  std::chrono::milliseconds(program_end_limit_ms));
  return got;
}

// A program's last words reach a console that is read, also when it aborts right after
// printing them: what the console takes at once is written at once, by either rule, on
// standard output and on standard error.
TEST(StandardOutput, LastWordsBeforeAnAbortReachAConsoleThatIsRead) {
  for (WhenConsoleHeld rule : {WhenConsoleHeld::drop_lines, WhenConsoleHeld::wait_for_reader}) {
    for (const TestConsole::Kind kind : console_kinds) {
      SCOPED_TRACE(std::string(name_of(kind)) +
                   (rule == WhenConsoleHeld::drop_lines ? " dropping lines" : " waiting"));
      TestConsole console(kind);
      ConsoleChild child(console, [rule] {
        take_standard_output(rule);
        std::printf("the last words on standard output\n");
        std::fprintf(stderr, "the last words on standard error\n");
        std::abort();
      });
      const std::string got = read_until_gone(console);
      EXPECT_EQ(child.Exit(), 128 + SIGABRT);
      EXPECT_EQ(got, "the last words on standard output\nthe last words on standard error\n");
    }
  }
}

// The lines of two streams on one console, numbered in the order printed: "out N" or "err N".
std::string two_stream_lines(int count) {
  std::string lines;
  for (int line = 0; line < count; ++line)
    lines += std::string(line % 2 == 0 ? "out " : "err ") + std::to_string(line) + " " +
             std::string(static_cast<std::size_t>(20 + line % 97), line % 2 == 0 ? 'o' : 'e') +
             "\n";
  return lines;
}

// Standard output and error on one console that is read slowly: one queue serves both, so a
// line is never cut by the other stream's, and the lines come in the order printed (left-out
// ones counted in their place where the rule drops them).
TEST(StandardOutput, OneConsoleGetsBothStreamsLinesWholeInTheOrderPrinted) {
  const int printed = 3000;
  const std::string lines = two_stream_lines(printed);
  for (WhenConsoleHeld rule : {WhenConsoleHeld::wait_for_reader, WhenConsoleHeld::drop_lines}) {
    for (const TestConsole::Kind kind : console_kinds) {
      SCOPED_TRACE(std::string(name_of(kind)) +
                   (rule == WhenConsoleHeld::drop_lines ? " dropping lines" : " waiting"));
      TestConsole console(kind);
      ConsoleChild child(console, [rule, &lines] {
        take_standard_output(rule);
        for (std::size_t at = 0, line = 0; at < lines.size(); ++line) {
          const std::size_t end = lines.find('\n', at) + 1;
          std::fputs(lines.substr(at, end - at).c_str(), line % 2 == 0 ? stdout : stderr);
          at = end;
        }
      });
      // A reader that takes a little at a time: the console takes part of a line, again and
      // again.
      std::string got;
      char chunk[333];
      for (;;) {
        pollfd input{console.far_end(), POLLIN, 0};
        if (poll(&input, 1, program_end_limit_ms) != 1) break;
        const ssize_t n = read(console.far_end(), chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(200us);
      }
      EXPECT_EQ(child.Exit(), 0);
      if (rule == WhenConsoleHeld::wait_for_reader) {
        EXPECT_TRUE(got == lines) << got.size() << " of " << lines.size() << " bytes";
        continue;
      }
      // Dropping lines: runs of them in order, each count standing for the lines between.
      const std::vector<std::string> expected = text_lines::whole_lines(lines);
      std::string rest;
      std::size_t accounted = 0;
      for (const std::string& line : text_lines::whole_lines(got, &rest)) {
        if (accounted < expected.size() && line == expected[accounted]) {
          ++accounted;
        } else if (const auto count = text_lines::left_out_count(line)) {
          accounted += static_cast<std::size_t>(*count);
        } else {
          ADD_FAILURE() << "a line out of place: " << line;
          break;
        }
      }
      EXPECT_EQ(rest, "");
      EXPECT_EQ(accounted, expected.size());
    }
  }
}

// A line of `size` bytes with its line end, made of `fill`.
std::string line_of(std::size_t size, char fill) { return std::string(size - 1, fill) + "\n"; }

// A pipe that holds one page, so that what the console takes and what waits is known.
void shrink_to_a_page(const TestConsole& console) {
  ASSERT_EQ(fcntl(console.written(), F_SETPIPE_SZ, 4096), 4096);
}

// Reads while the stream's close runs, and after it until `done` holds (a terminal passes on
// what was written at its own pace).
std::string read_while_closing(TestConsole& console, std::FILE* stream,
                               const std::function<bool(const std::string&)>& done) {
  auto end = std::async(std::launch::async, [stream] { return std::fclose(stream); });
  std::string got;
  while (end.wait_for(0s) != std::future_status::ready) got += console.read_until("", 10);
  EXPECT_EQ(end.get(), 0);
  read_until_text(console.far_end(), got, done);
  return got;
}

// Held, a pipe of one page and the queue take exactly what is printed first; the lines that do
// not fit are counted in one line before the next line kept, once each, after the lines
// queued before them, and the end writes the count of the last ones with an unfinished line.
TEST(StandardOutputDroppingLines, CountLinesStandExactlyForTheLinesLeftOutInTheirPlace) {
  TestConsole console(TestConsole::Kind::pipe);
  shrink_to_a_page(console);
  std::FILE* stream = open_standard_output_stream(console.written(), WhenConsoleHeld::drop_lines);
  ASSERT_NE(stream, nullptr);
  const std::string page = line_of(4096, 'p');
  const std::string first = line_of(8000, 'a');
  const std::string second = line_of(8000, 'b');
  const std::string left_out = line_of(8000, 'x');
  for (const std::string& line : {page, first, second, left_out, std::string("short\n"), left_out,
                                  left_out, std::string("no line end")})
    std::fputs(line.c_str(), stream);
  const std::string expected =
      page + first + second + "... 1 line left out\nshort\n... 2 lines left out\nno line end";
  EXPECT_EQ(read_while_closing(console, stream, holds_at_least(expected.size())), expected);
}

// A line longer than the whole queue: written whole where the console takes it, also when it
// takes it in pieces; left out whole (and counted) where it cannot wait; never a piece of it.
TEST(StandardOutputDroppingLines, ALineLongerThanTheQueueIsWrittenWholeOrLeftOutWhole) {
  const std::string long_line = line_of(20005, 'l');
  TestConsole console(TestConsole::Kind::pipe);
  shrink_to_a_page(console);
  std::FILE* stream = open_standard_output_stream(console.written(), WhenConsoleHeld::drop_lines);
  ASSERT_NE(stream, nullptr);
  // The first goes out as far as the empty pipe takes it (a page) and its rest waits; the
  // second finds the queue too full.
  for (const std::string& line : {long_line, long_line, std::string("last\n")})
    std::fputs(line.c_str(), stream);
  const std::string expected = long_line + "... 1 line left out\nlast\n";
  EXPECT_EQ(read_while_closing(console, stream, holds_at_least(expected.size())), expected);
}

// The end of a program that printed more than its console and the queue hold while it was not
// read: the console gets what waits for as long as it takes output, then the count of what
// did not fit, so every line printed is there or counted.
TEST(StandardOutputDroppingLines, TheEndWritesWhatWaitsWhileTheConsoleTakesIt) {
  const int printed = 4000;  // some 90 kB
  const std::string lines = numbered_lines(printed);
  for (const TestConsole::Kind kind : console_kinds) {
    SCOPED_TRACE(name_of(kind));
    TestConsole console(kind);
    std::FILE* stream = open_standard_output_stream(console.written(), WhenConsoleHeld::drop_lines);
    ASSERT_NE(stream, nullptr);
    print_each_line(lines, stream);
    const AfterRelease seen = read_after_release(
        read_while_closing(console, stream, [printed](const std::string& shown) {
          return read_after_release(shown).lines_accounted == printed;
        }));
    EXPECT_EQ(seen.fault, "");
    EXPECT_EQ(seen.lines_accounted, printed);
  }
}

// Descriptors 0 to 2 that a program was started without are opened on /dev/null the way a
// program uses them: input for reading, output and error for writing.
TEST(StandardOutput, ClosedStandardDescriptorsAreOpenedForTheirUse) {
  TestConsole console(TestConsole::Kind::pipe);
  ConsoleChild child(console, [] {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) close(fd);
    open_closed_standard_descriptors();
    const bool as_used = (fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) == O_RDONLY &&
                         (fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) == O_WRONLY &&
                         (fcntl(STDERR_FILENO, F_GETFL) & O_ACCMODE) == O_WRONLY &&
                         write(STDOUT_FILENO, "x", 1) == 1 && write(STDERR_FILENO, "x", 1) == 1;
    _exit(as_used ? 0 : 1);
  });
  EXPECT_EQ(child.Exit(), 0);
}

// The signal numbers that the thread `thread` of this process blocks.
std::set<int> blocked_signals_of(long thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("SigBlk:")) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    std::set<int> blocked;
    for (int signal = 1; signal <= 64; ++signal)
      if ((mask >> (signal - 1)) & 1) blocked.insert(signal);
    return blocked;
  }
  return {};
}

// The stream's writer takes no stop signal (a stop goes to the threads that wait for it, and
// ends a blocking read there), but SIGPIPE, which a write to a pipe without reader sends it.
TEST(StandardOutput, TheWriterTakesNoSignalButSigpipe) {
  TestConsole console(TestConsole::Kind::pipe);
  const std::set<long> threads_before = own_threads();
  std::FILE* stream = open_standard_output_stream(console.written(), WhenConsoleHeld::drop_lines);
  ASSERT_NE(stream, nullptr);
  const long writer = the_new_writer(threads_before);
  // A thread starts with every signal blocked until it sets its own mask: look once it has
  // waited for work.
  const auto has_waited = [writer] {
    return voluntary_switches_of_thread(static_cast<std::uint32_t>(writer)) > 0;
  };
  if (writer <= 0 || !eventually(has_waited, 20s, 1ms)) {
    std::fclose(stream);  // before the console goes
    FAIL() << "no writer thread of the stream's own that waited";
  }
  const std::set<int> blocked = blocked_signals_of(writer);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGCHLD, SIGALRM})
    EXPECT_EQ(blocked.count(signal), 1u) << strsignal(signal);
  EXPECT_EQ(blocked.count(SIGPIPE), 0u);
  std::fclose(stream);
}

// A pipe's reader gone does what the kernel's SIGPIPE does: at its default the program ends
// by it, also while it prints nothing; ignored, a program that waits for its reader ends as at
// a stop and learns why, and one that drops lines goes on.
TEST(StandardOutput, AReaderGoneDoesWhatSigpipeDoes) {
  struct Case {
    const char* name;
    WhenConsoleHeld rule;
    bool ignore_sigpipe;
    int exit;  // 10: stopped with the output lost; 11: went on with the output lost
  };
  const Case cases[] = {
      {"default, waiting", WhenConsoleHeld::wait_for_reader, false, 128 + SIGPIPE},
      {"default, dropping", WhenConsoleHeld::drop_lines, false, 128 + SIGPIPE},
      {"ignored, waiting", WhenConsoleHeld::wait_for_reader, true, 10},
      {"ignored, dropping", WhenConsoleHeld::drop_lines, true, 11},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    // A child's stop is its own: the case runs where no stop descriptor is shared with it.
    expect_stop_test_passes([&one] {
      TestConsole console(TestConsole::Kind::pipe);
      ConsoleChild child(console, [&one] {
        if (one.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
        take_standard_output(one.rule);
        std::printf("the only line read\n");
        // Nothing more is printed: the reader's going is seen all the same.
        pollfd stop{stop_signal_fd(), POLLIN, 0};
        const bool waits = one.rule == WhenConsoleHeld::wait_for_reader;
        const bool stopped = poll(&stop, 1, waits ? 8000 : 2000) == 1;
        const bool lost = standard_output_lost() == EPIPE;
        _exit(stopped && lost ? 10 : !stopped && lost ? 11 : 12);
      });
      if (console.read_until("\n", 5000) != "the only line read\n")
        return StopTestResult::set_up_failed;
      console.close_far_end();
      const int exit = child.Exit();
      if (exit != one.exit) std::fprintf(stderr, "exit %d in place of %d\n", exit, one.exit);
      return passed_if(exit == one.exit);
    });
  }
}

}  // namespace
