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

// A program under test started as a process. Its standard output and error go to a
// pseudo-terminal, so the program buffers them line by line as on a console; bytes pass
// unchanged (no CR added). Standard input is a pipe that the test writes and can close.
// The destructor kills a process that is still running and reaps it.
class ChildProcess {
 public:
  // Whether the test collects what the program prints, from a terminal or from a pipe
  // (standard output and error, as `2>&1 | cat` gives them); leaves its terminal unread, so
  // that the program's output fills it; or starts it with a console that takes nothing until
  // release_console: a terminal held with Ctrl+S, or a pipe that is not read.
  enum class Console { read, read_pipe, unread, held_terminal, held_pipe };

  // `program` is a path; `arguments` follow it on the command line. `environment` is set in
  // the child on top of the test's own. The standard descriptors in `closed` are closed
  // before the program starts, as a service manager or a script may leave them.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment = {},
               Console console = Console::read, const std::vector<int>& closed = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether the program's console takes nothing more (TestConsole::full); look every few
  // milliseconds.
  bool console_held();
  // A held console takes output again (Ctrl+Q, or the pipe is read), and from then on the
  // test collects what the program prints, beginning with what waited.
  void release_console();

  // Everything the program printed so far.
  std::string output() const;
  // Waits until the output holds `text` (from the start); false after timeout_ms.
  bool wait_for_output(std::string_view text, int timeout_ms);
  // Waits until the output holds `text` at least `count` times.
  bool wait_for_count(std::string_view text, int count, int timeout_ms);

  bool write_stdin(std::string_view text);
  void close_stdin();
  void signal(int number);

  // The exit code (or 128 + signal number) once the process ended within timeout_ms.
  std::optional<int> wait_exit(int timeout_ms);

 private:
  void collect_output();

  pid_t pid_ = -1;
  TestConsole console_;
  int input_fd_ = -1;
  std::optional<int> exit_code_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool output_closed_ = false;
  std::thread reader_;
};

// Path of a program: <name> in the folder that the environment variable QUENDEL_BIN_DIR
// names (for installed programs), else bin/<name> in the build tree.
std::string program_path(const std::string& name);
