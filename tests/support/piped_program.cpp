/*
 * Starts a program with its three standard streams on pipes and lets a test drive it. Standard
 * output is read only on request, in read_until, so the test decides when that pipe fills up.
 * Standard error is drained by a thread of its own into errors_, guarded by the mutex and
 * announced through changed_. The process is reaped once, in wait_exit, and the stored exit code
 * then keeps later calls from using its pid again.
 */
#include "tests/support/piped_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "tests/support/child_process.h"
#include "tests/support/spawn.h"

namespace {

// Counts overlapping matches too, as the search resumes one character on: "aa" occurs twice in
// "aaa".
int count_of(const std::string& text, std::string_view part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

PipedProgram::PipedProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           BrokenPipe broken_pipe, int output_capacity) {
  int input[2];
  int output[2];
  int errors[2];
  if (pipe2(input, O_CLOEXEC) != 0) return;
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    return;
  }
  if (pipe2(errors, O_CLOEXEC) != 0) {
    for (const int fd : {input[0], input[1], output[0], output[1]}) close(fd);
    return;
  }
  if (output_capacity > 0) fcntl(output[0], F_SETPIPE_SZ, output_capacity);
  pid_ = spawn_process(program, arguments, environment,
                       {{0, input[0]}, {1, output[1]}, {2, errors[1]}},
                       {{SIGPIPE, broken_pipe == BrokenPipe::ignored}});
  // The program's ends must be closed here: a writing end kept open by the test would hide the end
  // of output and of standard error.
  close(input[0]);
  close(output[1]);
  close(errors[1]);
  input_fd_ = input[1];
  output_fd_ = output[0];
  errors_fd_ = errors[0];
  if (pid_ < 0) return;
  errors_reader_ = std::thread([this] { collect_errors(); });
}

// Kills and reaps first, so that standard error can reach its end and the reader thread can
// finish; its descriptor is closed only after the join.
PipedProgram::~PipedProgram() {
  if (pid_ > 0 && !exit_code_) {
    kill(pid_, SIGKILL);
    wait_exit(program_end_limit_ms);
  }
  close_stdin();
  leave_output();
  if (errors_reader_.joinable()) errors_reader_.join();
  if (errors_fd_ >= 0) close(errors_fd_);
}

// Counts over all output read since the start, not just what is new: after waiting for a first
// prompt with count 1, the second needs count 2. Text already read satisfies the call without
// touching the pipe.
bool PipedProgram::read_until(std::string_view text, int count, int timeout_ms) {
  const long long end = now_ms() + timeout_ms;
  char chunk[4096];
  while (count_of(output_, text) < count) {
    const long long left = end - now_ms();
    if (output_fd_ < 0 || left <= 0) return false;
    pollfd readable{output_fd_, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(output_fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    output_.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

int PipedProgram::output_waiting() const {
  int count = 0;
  return output_fd_ >= 0 && ioctl(output_fd_, FIONREAD, &count) == 0 ? count : -1;
}

void PipedProgram::leave_output() {
  if (output_fd_ >= 0) close(output_fd_);
  output_fd_ = -1;
}

// Draining all the time keeps the program from blocking on a full standard error pipe. The lock is
// taken only to append, not during the blocking read.
void PipedProgram::collect_errors() {
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(errors_fd_, chunk, sizeof chunk);
    if (got > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      errors_.append(chunk, static_cast<size_t>(got));
      changed_.notify_all();
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;  // every writer of standard error has gone
  }
  std::lock_guard<std::mutex> lock(mutex_);
  errors_closed_ = true;
  changed_.notify_all();
}

std::string PipedProgram::errors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

// Also wakes when standard error closes, so a program that ends without writing the text gives
// false before the timeout.
bool PipedProgram::wait_for_errors(std::string_view text, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return errors_.find(text) != std::string::npos || errors_closed_;
  }) && errors_.find(text) != std::string::npos;
}

bool PipedProgram::write_stdin(std::string_view text) {
  if (input_fd_ < 0) return false;
  // A write into a pipe without reader sends SIGPIPE to the writing thread: blocked here, it
  // waits until it is taken back below, and the write fails with EPIPE instead.
  sigset_t pipe_only;
  sigset_t before;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
  bool all_written = true;
  while (!text.empty()) {
    const ssize_t put = write(input_fd_, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      all_written = false;
      break;
    }
    text.remove_prefix(static_cast<size_t>(put));
  }
  if (!all_written) {
    const timespec no_wait{0, 0};
    // Takes back the pending SIGPIPE without waiting; it must happen before the old mask returns,
    // or the signal would be delivered then.
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return all_written;
}

void PipedProgram::close_stdin() {
  if (input_fd_ >= 0) close(input_fd_);
  input_fd_ = -1;
}

// Does nothing after the process was reaped, because the system may give its pid to another
// process.
void PipedProgram::signal(int number) {
  if (pid_ > 0 && !exit_code_) kill(pid_, number);
}

// Empty when the time ran out, and the call can then be repeated; once known, the code is returned
// at once.
std::optional<int> PipedProgram::wait_exit(int timeout_ms) {
  if (exit_code_ || pid_ <= 0) return exit_code_;
  exit_code_ = reap_within(pid_, timeout_ms);
  if (exit_code_) {
    // The last lines of standard error may still be on their way.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(2), [this] { return errors_closed_; });
  }
  return exit_code_;
}
