#include "tests/support/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace {

// The test's environment with `changes` set over it, as "NAME=value" words.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> words;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    const std::string name(*entry, equals ? static_cast<size_t>(equals - *entry) : 0);
    bool changed = false;
    for (const auto& change : changes) changed = changed || change.first == name;
    if (!changed) words.emplace_back(*entry);
  }
  for (const auto& [name, value] : changes) words.push_back(name + "=" + value);
  return words;
}

std::vector<char*> pointers_to(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t spawn_process(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::pair<std::string, std::string>>& environment,
                    const std::vector<ChildDescriptor>& descriptors,
                    const std::vector<ChildSignal>& signals) {
  // Everything the child needs is made before the fork: between fork and exec a child of a
  // threaded test may only make system calls (another thread may have held the heap's lock).
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> settings = environment_with(environment);
  const std::vector<char*> argv = pointers_to(words);
  const std::vector<char*> envp = pointers_to(settings);

  const pid_t pid = fork();
  if (pid != 0) return pid;
  // A process group of its own in the test's session. A new session would be a new
  // scheduling group, and on a busy machine a task of a new group can wait many seconds
  // for a turn (AddressSanitizer's leak check at exit stalled so for over 40 s).
  setpgid(0, 0);
  for (const ChildDescriptor& descriptor : descriptors) {
    if (descriptor.source == closed_in_child)
      close(descriptor.target);
    else if (descriptor.source == descriptor.target)
      fcntl(descriptor.target, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
    else
      dup2(descriptor.source, descriptor.target);  // the copy is not close-on-exec
  }
  for (const ChildSignal& signal : signals) {
    struct sigaction disposition {};
    disposition.sa_handler = signal.ignored ? SIG_IGN : SIG_DFL;
    sigemptyset(&disposition.sa_mask);
    sigaction(signal.number, &disposition, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal.number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
  }
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

std::optional<int> reap_within(pid_t pid, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    usleep(2000);
  }
}
