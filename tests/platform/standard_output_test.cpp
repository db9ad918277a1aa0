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

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "platform/stop_signal.h"
#include "tests/support/stop_test_process.h"
#include "tests/support/test_console.h"
#include "tests/support/text_lines.h"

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

// Processor time of this process, in milliseconds.
double processor_ms() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) * 1000.0 + static_cast<double>(used.tv_nsec) / 1e6;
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
      // The console is read again.
      console.release();
      console.read_until("", 50);
      if (!console.has_room(5000)) return StopTestResult::set_up_failed;
      std::fputs("after the stop\n", stream);
      std::fflush(stream);
      const bool came = console.read_until("after the stop\n", 5000).ends_with("after the stop\n");
      if (!came) std::fprintf(stderr, "the line after the stop did not come\n");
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
    const AfterRelease seen = read_after_release(console.read_until("", 500));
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

// While a held console keeps bytes waiting, the stream waits for it without spinning: over a
// second of holding, a small part of a processor at the most, by either rule.
TEST(StandardOutput, AHeldConsoleIsWaitedForWithoutSpinning) {
  const std::string lines = numbered_lines(10000);
  for (WhenConsoleHeld rule : {WhenConsoleHeld::drop_lines, WhenConsoleHeld::wait_for_reader}) {
    for (const TestConsole::Kind kind : console_kinds) {
      SCOPED_TRACE(std::string(name_of(kind)) +
                   (rule == WhenConsoleHeld::drop_lines ? " dropping lines" : " waiting"));
      TestConsole console(kind);
      console.hold();
      std::FILE* stream = open_standard_output_stream(console.written(), rule);
      ASSERT_NE(stream, nullptr);
      // The end waits for the reader by the second rule, so the console is read until then.
      auto printer = std::async(std::launch::async, [&] {
        print_each_line(lines, stream);
        return std::fclose(stream);
      });
      console.wait_until_full(10000);
      std::this_thread::sleep_for(100ms);
      const double before = processor_ms();
      std::this_thread::sleep_for(1s);
      EXPECT_LT(processor_ms() - before, 200.0);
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

}  // namespace
