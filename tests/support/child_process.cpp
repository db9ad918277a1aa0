#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/spawn.h"

namespace {

int count_of(const std::string& text, std::string_view part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TestConsole::Kind kind_of(ChildProcess::Console console) {
  const bool pipe =
      console == ChildProcess::Console::read_pipe || console == ChildProcess::Console::held_pipe;
  return pipe ? TestConsole::Kind::pipe : TestConsole::Kind::terminal;
}

}  // namespace

std::string program_path(const std::string& name) {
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
    : console_(kind_of(console)) {
  if (!console_.ok()) return;
  if (console == Console::held_terminal) console_.hold();
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) return;
  std::vector<ChildDescriptor> descriptors{
      {0, input[0]}, {1, console_.written()}, {2, console_.written()}};
  for (const int fd : closed) descriptors.push_back({fd, closed_in_child});
  pid_ = spawn_process(program, arguments, environment, descriptors);
  console_.close_written();
  close(input[0]);
  input_fd_ = input[1];
  if (pid_ < 0) return;
  if (console != Console::read && console != Console::read_pipe) {
    output_closed_ = true;  // nothing is collected until the console is released
    return;
  }
  reader_ = std::thread([this] { collect_output(); });
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !exit_code_) {
    kill(pid_, SIGKILL);
    wait_exit(program_end_limit_ms);
  }
  close_stdin();
  if (reader_.joinable()) reader_.join();
}

bool ChildProcess::console_held() { return console_.full(); }

void ChildProcess::release_console() {
  if (reader_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    output_closed_ = false;
  }
  console_.release();
  reader_ = std::thread([this] { collect_output(); });
}

void ChildProcess::collect_output() {
  char chunk[4096];
  for (;;) {
    ssize_t got = read(console_.far_end(), chunk, sizeof chunk);
    if (got > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(chunk, static_cast<size_t>(got));
      changed_.notify_all();
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;  // EIO or the end of the pipe: every writer of the console has gone
  }
  std::lock_guard<std::mutex> lock(mutex_);
  output_closed_ = true;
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
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return count_of(output_, text) >= count || output_closed_;
  }) && count_of(output_, text) >= count;
}

bool ChildProcess::write_stdin(std::string_view text) {
  if (input_fd_ < 0) return false;
  while (!text.empty()) {
    ssize_t put = write(input_fd_, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

void ChildProcess::close_stdin() {
  if (input_fd_ >= 0) close(input_fd_);
  input_fd_ = -1;
}

void ChildProcess::signal(int number) {
  if (pid_ > 0 && !exit_code_) kill(pid_, number);
}

std::optional<int> ChildProcess::wait_exit(int timeout_ms) {
  if (exit_code_ || pid_ <= 0) return exit_code_;
  exit_code_ = reap_within(pid_, timeout_ms);
  if (exit_code_) {
    // The last lines may still be on their way through the terminal.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(2), [this] { return output_closed_; });
  }
  return exit_code_;
}
