#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A program under test whose standard output is a pipe that the test reads, as a pager does,
// and can leave (its reading end closed, as when the pager is quit); standard error is a pipe
// of its own, collected all along, and standard input a pipe that the test writes and can
// close. SIGPIPE starts at its default action in the program, or ignored as a shell's
// `trap "" PIPE` leaves it. The destructor kills a program that is still running and reaps it.
class PipedProgram {
 public:
  enum class BrokenPipe { default_action, ignored };

  // `output_capacity`, when not 0, is what the standard output pipe holds unread (at least a
  // page), in place of the system's 64 kB: a pipe that is not read is full sooner.
  PipedProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment,
               BrokenPipe broken_pipe, int output_capacity = 0);
  ~PipedProgram();
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads standard output until what was read holds `text` at least `count` times; false
  // after timeout_ms, at the pipe's end, or once the test left it.
  bool read_until(std::string_view text, int count, int timeout_ms);
  // What was read of standard output so far.
  const std::string& output() const { return output_; }
  // The bytes of standard output that wait unread in its pipe; -1 once the test left it.
  int output_waiting() const;
  // The reader goes: the test closes its reading end of standard output.
  void leave_output();

  // Everything the program wrote to standard error so far.
  std::string errors() const;
  // Waits until standard error holds `text`; false after timeout_ms.
  bool wait_for_errors(std::string_view text, int timeout_ms);

  // Writes all of `text` to standard input, blocking while the pipe is full; false once the
  // program's end of it is gone. The test gets no SIGPIPE from it.
  bool write_stdin(std::string_view text);
  void close_stdin();
  void signal(int number);

  // The exit code (or 128 + signal number) once the process ended within timeout_ms.
  std::optional<int> wait_exit(int timeout_ms);

 private:
  void collect_errors();

  pid_t pid_ = -1;
  int output_fd_ = -1;
  int input_fd_ = -1;
  int errors_fd_ = -1;
  std::optional<int> exit_code_;
  std::string output_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string errors_;
  bool errors_closed_ = false;
  std::thread errors_reader_;
};
