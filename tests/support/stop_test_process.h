#pragma once

#include <functional>

// A stop test runs in a process of its own: a stop is the process's and stays set once it
// came, and a forked child would share the stop descriptor with the tests after it. So the
// case runs in the test program started afresh for it alone, under an alarm that ends a wait
// the stop did not end, and tells how it went by its exit code; what it printed to stderr
// comes with a failure. A case that changes its process for good in another way (a time
// namespace for its children) runs there too.

// The exit code of a stop test's process.
enum class StopTestResult {
  passed = 0,
  failed = 1,
  set_up_failed = 2,
  still_running = 3,      // the alarm's: a wait went on past stop_test_alarm_s
  not_possible_here = 4,  // the machine refused what the case needs
};

// The alarm allows for the test program's fresh start, the case's set-up and its own waits of
// a second or so (frameferry's pause after its query) many times over, as a sanitizer build on
// a busy two-core machine takes them, and stays well inside the 120 s that CTest gives a test:
// a wait that the stop never ends still fails its test, with what it printed.
inline constexpr unsigned stop_test_alarm_s = 10;

inline StopTestResult passed_if(bool as_expected) {
  return as_expected ? StopTestResult::passed : StopTestResult::failed;
}

// Runs `run` in a process of its own and expects it to return passed.
void expect_stop_test_passes(const std::function<StopTestResult()>& run);

// The same for a case the machine may not allow: also takes not_possible_here, and gives what
// the process returned, so that the test can skip.
StopTestResult expect_stop_test_passes_where_possible(const std::function<StopTestResult()>& run);

// Inside a stop test's process: the exit code of `run` in a child of it, under an alarm of its
// own (still_running's code when that ended it); -1 when it could not start or did not exit.
int exit_code_of_child(const std::function<int()>& run);
