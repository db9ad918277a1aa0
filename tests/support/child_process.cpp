/*
 * Runs a program with its standard streams in the test's hands and turns what it prints into
 * strings that a test can wait on. The constructor builds the console and input pipe, starts the
 * program, then drops its own copies of the child's ends, so that a reader sees the end once the
 * program's side has gone. Reader threads append to the collected text under one mutex and wake
 * waiters through a condition variable; a pager pipe's output is read by the waiting thread
 * instead. A stream without a reader thread counts as closed, so waiting for the exit is not held
 * up by it.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "tests/support/spawn.h"

namespace {

// Matches may overlap, since the search resumes one character after each hit: "aa" is found twice
// in "aaa".
int count_of(const std::string& text, std::string_view part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TestConsole::Kind kind_of(ChildProcess::Console console) {
  using Console = ChildProcess::Console;
  const bool pipe = console == Console::read_pipe || console == Console::held_pipe ||
                    console == Console::pager_pipe;
  return pipe ? TestConsole::Kind::pipe : TestConsole::Kind::terminal;
}

}  // namespace

std::string program_path(const std::string& name) {
  // A variable that is set but empty counts as unset; otherwise the path would become "/name" in
  // the root folder.
  if (const char* folder = std::getenv("QUENDEL_BIN_DIR"); folder != nullptr && *folder != '\0')
    return std::string(folder) + "/" + name;
#ifdef QUENDEL_BIN_DIR
  return std::string(QUENDEL_BIN_DIR) + "/" + name;
#else
  return name;
#endif
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           Console console, const std::vector<int>& closed)
    : ChildProcess(program, arguments, environment, Options{.console = console, .closed = closed}) {
}

// Every early return before the start leaves pid_ at -1, so started() is false and signal and
// wait_exit do nothing.
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           const Options& options)
    : console_kind_(options.console), console_(kind_of(options.console)) {
  if (!console_.ok()) return;
  if (options.output_capacity > 0 && console_.kind() == TestConsole::Kind::pipe)
    fcntl(console_.far_end(), F_SETPIPE_SZ, options.output_capacity);
  // Held before the program starts, so that not even its first bytes can slip through.
  if (options.console == Console::held_terminal) console_.hold();
  if (options.console == Console::pager_pipe) {
    errors_console_.emplace(TestConsole::Kind::pipe);
    if (!errors_console_->ok()) return;
  }
  int input[2];
  // Without close-on-exec the program would inherit the writing end of its own input, and would
  // never see that input end after close_stdin.
  if (pipe2(input, O_CLOEXEC) != 0) return;
  const int errors_written = errors_console_ ? errors_console_->written() : console_.written();
  std::vector<ChildDescriptor> descriptors{
      {0, input[0]}, {1, console_.written()}, {2, errors_written}};
  for (const int fd : options.closed) descriptors.push_back({fd, closed_in_child});
  std::vector<ChildSignal> signals;
  if (options.broken_pipe != BrokenPipe::inherited)
    signals.push_back({SIGPIPE, options.broken_pipe == BrokenPipe::ignored});
  pid_ = spawn_process(program, arguments, environment, descriptors, signals);
  // While the test kept a writing end open, the readers would never reach the end of the output,
  // and joining them would hang.
  console_.close_written();
  if (errors_console_) errors_console_->close_written();
  close(input[0]);
  input_fd_ = input[1];
  if (pid_ < 0) return;
  if (errors_console_) {
    // Set before the thread exists, so no lock is needed; set later, it could overwrite the
    // thread's own mark.
    errors_closed_ = false;
    errors_reader_ =
        std::thread([this] { collect(errors_console_->far_end(), errors_, errors_closed_); });
  }
  if (options.console != Console::read && options.console != Console::read_pipe) {
    output_closed_ = true;  // nothing is collected until the console is released
    return;
  }
  reader_ = std::thread([this] { collect_output(); });
}

ChildProcess::~ChildProcess() {
  // A process already reaped is left alone, because its number may belong to another process by
  // now. Killing comes before the joins: the readers finish only when the writers have gone, and
  // destroying a std::thread that is still joinable would end the test program.
  if (pid_ > 0 && !exit_code_) {
    kill(pid_, SIGKILL);
    wait_exit(program_end_limit_ms);
  }
  close_stdin();
  if (reader_.joinable()) reader_.join();
  if (errors_reader_.joinable()) errors_reader_.join();
}

bool ChildProcess::console_held() { return console_.full(); }

void ChildProcess::release_console() {
  // A second call, or a console collected from the start, has its reader already and stays as it
  // is.
  if (reader_.joinable() || console_kind_ == Console::pager_pipe) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the reader starts; left true, waits for output would give up at once and
    // wait_exit would not wait for the last lines.
    output_closed_ = false;
  }
  console_.release();
  reader_ = std::thread([this] { collect_output(); });
}

int ChildProcess::output_waiting() const { return console_.waiting(); }

void ChildProcess::leave_output() {
  // With a reader running, closing would pull the descriptor from under its read, and the number
  // could be reused for another file.
  if (!reader_.joinable()) console_.close_far_end();
}

void ChildProcess::collect(int fd, std::string& collected, bool& closed) {
  char chunk[4096];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      // The lock covers only the append, not the blocking read, so output() and the waits can get
      // in while the program is silent.
      std::lock_guard<std::mutex> lock(mutex_);
      collected.append(chunk, static_cast<size_t>(got));
      changed_.notify_all();
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;  // EIO or the end of the pipe: every writer of the console has gone
  }
  std::lock_guard<std::mutex> lock(mutex_);
  closed = true;
  changed_.notify_all();
}

std::string ChildProcess::output() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

bool ChildProcess::wait_for_output(std::string_view text, int timeout_ms) {
  return wait_for_count(text, 1, timeout_ms);
}

bool ChildProcess::wait_for_count(std::string_view text, int count, int timeout_ms) {
  if (console_kind_ == Console::pager_pipe) return read_output_until(text, count, timeout_ms);
  return wait_for_collected(output_, output_closed_, text, count, timeout_ms);
}

std::string ChildProcess::errors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

bool ChildProcess::wait_for_errors(std::string_view text, int timeout_ms) {
  return wait_for_collected(errors_, errors_closed_, text, 1, timeout_ms);
}

bool ChildProcess::wait_for_collected(const std::string& collected, const bool& closed,
                                      std::string_view text, int count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A closed stream ends the wait early, as nothing more can come. The count is then taken again,
  // so text that arrived just before the end still succeeds and an end without it gives false.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return count_of(collected, text) >= count || closed;
  }) && count_of(collected, text) >= count;
}

bool ChildProcess::read_output_until(std::string_view text, int count, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char chunk[4096];
  for (;;) {
    {
      // Looked at before the time is, so text collected by an earlier call is found even with a
      // timeout of 0.
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_of(output_, text) >= count) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    // The rest is cut to whole milliseconds, so less than one left already counts as timed out.
    if (console_.far_end() < 0 || left.count() <= 0) return false;
    pollfd readable{console_.far_end(), POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // One chunk at a time, then the count again: whatever lies beyond the chunk that completes it
    // stays in the pipe and goes on filling it.
    const ssize_t got = read(console_.far_end(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // the end of the pipe: every writer has gone
    std::lock_guard<std::mutex> lock(mutex_);
    output_.append(chunk, static_cast<size_t>(got));
  }
}

bool ChildProcess::write_stdin(std::string_view text) {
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
    // A pipe may take only part of the text; the loop goes on with the remainder.
    text.remove_prefix(static_cast<size_t>(put));
  }
  if (!all_written) {
    // Takes back the pending SIGPIPE without waiting. It has to happen before the old mask
    // returns, or the signal would be delivered at that moment.
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return all_written;
}

void ChildProcess::close_stdin() {
  if (input_fd_ >= 0) close(input_fd_);
  // Makes a second close harmless and lets write_stdin refuse from here on.
  input_fd_ = -1;
}

void ChildProcess::signal(int number) {
  if (pid_ > 0 && !exit_code_) kill(pid_, number);
}

std::optional<int> ChildProcess::wait_exit(int timeout_ms) {
  // The code is kept after the first success, since a process can be reaped only once; later calls
  // return it without waiting. After a timeout nothing is kept and the call can be repeated.
  if (exit_code_ || pid_ <= 0) return exit_code_;
  exit_code_ = reap_within(pid_, timeout_ms);
  if (exit_code_) {
    // The last lines may still be on their way through the console.
    std::unique_lock<std::mutex> lock(mutex_);
    // Bounded, because a process that the program left behind can hold the console open long after
    // the exit.
    changed_.wait_for(lock, std::chrono::seconds(2),
                      [this] { return output_closed_ && errors_closed_; });
  }
  return exit_code_;
}
