#include "tests/support/stop_test_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Async-signal-safe: a write and _exit.
void end_a_run_still_waiting(int) {
  static const char text[] = "stop test still running at its alarm: a wait did not end\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
  ::_exit(static_cast<int>(StopTestResult::still_running));
}

const char* result_text(StopTestResult result) {
  switch (result) {
    case StopTestResult::passed:
      return "passed";
    case StopTestResult::failed:
      return "failed";
    case StopTestResult::set_up_failed:
      return "could not set up";
    case StopTestResult::not_possible_here:
      return "not possible here";
    case StopTestResult::still_running:
      break;
  }
  return "still running";
}

// The result is the process's exit code, given at once: the test program's exit handlers and
// static objects are left to the parent's run.
[[noreturn]] void run_and_exit(const std::function<StopTestResult()>& run) {
  std::signal(SIGALRM, end_a_run_still_waiting);
  ::alarm(stop_test_alarm_s);
  const StopTestResult result = run();
  std::fprintf(stderr, "stop test %s\n", result_text(result));
  std::_Exit(static_cast<int>(result));
}

}  // namespace

void expect_stop_test_passes(const std::function<StopTestResult()>& run) {
  EXPECT_NE(expect_stop_test_passes_where_possible(run), StopTestResult::not_possible_here)
      << "the case found the machine refusing what it needs";
}

StopTestResult expect_stop_test_passes_where_possible(const std::function<StopTestResult()>& run) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StopTestResult returned = StopTestResult::failed;
  const auto passed_or_not_possible = [&returned](int status) {
    if (!WIFEXITED(status)) return false;
    returned = static_cast<StopTestResult>(WEXITSTATUS(status));
    return returned == StopTestResult::passed || returned == StopTestResult::not_possible_here;
  };
  EXPECT_EXIT(run_and_exit(run), passed_or_not_possible, "");
  return returned;
}

int exit_code_of_child(const std::function<int()>& run) {
  const pid_t child = ::fork();
  if (child == 0) {
    // A child has no alarm of its parent's; the handler it shares ends it with still_running.
    ::alarm(stop_test_alarm_s);
    std::_Exit(run());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
