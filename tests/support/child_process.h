#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_console.h"

// Bounds for a program's start (until its first output or its port is open) and for its end,
// where a test does not judge how fast either is. They leave a sanitizer build's program on a
// busy two-core machine many times the second or so it takes there, and stay well inside the
// 120 s that CTest gives a test, so a program that never gets there still fails its test.
inline constexpr int program_start_limit_ms = 20000;
inline constexpr int program_end_limit_ms = 40000;

// A program under test started as a process. Its standard output and error go to a console of
// the kind the test picks: by default a pseudo-terminal, so the program buffers them line by
// line as on a console; bytes pass unchanged (no CR added). Standard input is a pipe that the
// test writes and can close. The destructor kills a process that is still running and reaps it.
class ChildProcess {
 public:
  // Whether the test collects what the program prints, from a terminal or from a pipe
  // (standard output and error, as `2>&1 | cat` gives them); leaves its terminal unread, so
  // that the program's output fills it; or starts it with a console that takes nothing until
  // release_console: a terminal held with Ctrl+S, or a pipe that is not read.
  // `pager_pipe`: standard output alone on a pipe that the test reads only while it waits for
  // output (wait_for_output, wait_for_count, on its own thread), as a pager does, and can
  // leave; standard error on a pipe of its own, collected all along (errors).
  enum class Console { read, read_pipe, unread, held_terminal, held_pipe, pager_pipe };

  // How SIGPIPE starts in the program: as the test has it, at its default action, or ignored
  // as a shell's `trap "" PIPE` leaves it.
  enum class BrokenPipe { inherited, default_action, ignored };

  struct Options {
    Console console = Console::read;
    // The standard descriptors that are closed before the program starts, as a service
    // manager or a script may leave them.
    std::vector<int> closed = {};
    BrokenPipe broken_pipe = BrokenPipe::inherited;
    // When not 0, what a pipe console holds unread (at least a page), in place of the
    // system's 64 kB: a pipe that is not read is full sooner.
    int output_capacity = 0;
  };

  // `program` is a path; `arguments` follow it on the command line. `environment` is set in
  // the child on top of the test's own. The standard descriptors in `closed` are closed
  // before the program starts.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment = {},
               Console console = Console::read, const std::vector<int>& closed = {});
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment,
               const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether the program's console takes nothing more (TestConsole::full); look every few
  // milliseconds.
  bool console_held();
  // A held console takes output again (Ctrl+Q, or the pipe is read), and from then on the
  // test collects what the program prints, beginning with what waited. A pager pipe stays
  // read by the test itself.
  void release_console();
  // The bytes of standard output that wait unread in its console; -1 once the test left it.
  int output_waiting() const;
  // The reader goes: the test closes its end of the console, as when a pager is quit (a pipe
  // without reader, a terminal hung up). Only where no thread collects from it: a pager pipe,
  // or a console still held.
  void leave_output();

  // Everything the program printed so far.
  std::string output() const;
  // Waits until the output holds `text` (from the start); false after timeout_ms.
  bool wait_for_output(std::string_view text, int timeout_ms);
  // Waits until the output holds `text` at least `count` times. A pager pipe's output ends
  // here too at the pipe's end and once the test left it.
  bool wait_for_count(std::string_view text, int count, int timeout_ms);

  // Everything the program wrote to a standard error of its own (a pager pipe's) so far.
  std::string errors() const;
  // Waits until that standard error holds `text`; false after timeout_ms.
  bool wait_for_errors(std::string_view text, int timeout_ms);

  // Writes all of `text` to standard input, blocking while the pipe is full; false once the
  // program's end of it is gone. The test gets no SIGPIPE from it.
  bool write_stdin(std::string_view text);
  void close_stdin();
  void signal(int number);

  // The exit code (or 128 + signal number) once the process ended within timeout_ms.
  std::optional<int> wait_exit(int timeout_ms);

 private:
  // Reads `fd` into `collected` until every writer has gone, then marks it `closed`.
  void collect(int fd, std::string& collected, bool& closed);
  void collect_output() { collect(console_.far_end(), output_, output_closed_); }
  bool wait_for_collected(const std::string& collected, const bool& closed, std::string_view text,
                          int count, int timeout_ms);
  // A pager pipe's reading: on the calling thread, until the count is there.
  bool read_output_until(std::string_view text, int count, int timeout_ms);

  pid_t pid_ = -1;
  Console console_kind_;
  TestConsole console_;
  std::optional<TestConsole> errors_console_;
  int input_fd_ = -1;
  std::optional<int> exit_code_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool output_closed_ = false;
  std::thread reader_;
  std::string errors_;
  bool errors_closed_ = true;
  std::thread errors_reader_;
};

// Path of a program: <name> in the folder that the environment variable QUENDEL_BIN_DIR
// names (for installed programs), else bin/<name> in the build tree.
std::string program_path(const std::string& name);
