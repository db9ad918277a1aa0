#pragma once

#include <functional>

// A stop test runs in a process of its own: a stop is the process's and stays set once it
// came, and a forked child would share the stop descriptor with the tests after it. So the
// case runs in the test program started afresh for it alone, under an alarm that ends a wait
// the stop did not end, and tells how it went by its exit code; what it printed to stderr
// comes with a failure.

// The exit code of a stop test's process.
enum class StopTestResult {
  passed = 0,
  failed = 1,
  set_up_failed = 2,
  still_running = 3,  // the alarm's: a wait went on past stop_test_alarm_s
};

inline constexpr unsigned stop_test_alarm_s = 10;

inline StopTestResult passed_if(bool as_expected) {
  return as_expected ? StopTestResult::passed : StopTestResult::failed;
}

// Runs `run` in a process of its own and expects it to return passed.
void expect_stop_test_passes(const std::function<StopTestResult()>& run);
