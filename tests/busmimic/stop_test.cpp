// A stop ends busmimic's idle wait on a silent line: the main loop, waiting for a frame in
// the ring, wakes for the stop alone and ends the run in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>

#include "tests/support/act_at_wait_clock.h"
#include "tests/support/pty_pair.h"
#include "tests/support/stop_test_process.h"
#include "tools/busmimic/busmimic_run.h"

namespace {

// The idle pass's wait for a frame in the ring; the loop's 1 ms pauses wait on nothing.
bool waits_for_a_frame(std::span<const int> readable, std::span<const int>, int timeout_ms) {
  return readable.size() == 1 && readable[0] >= 0 && timeout_ms > 0;
}

// busmimic on a silent line with the clock that notes a stop as the idle wait begins; passed
// when the run ended in order at that stop.
StopTestResult run_until_the_idle_wait_stops() {
  PtyPair line;
  if (!line.ok()) return StopTestResult::set_up_failed;
  const std::string device = line.slave_name();
  const char* const words[] = {"busmimic", device.c_str()};
  ActAtWaitClock clock = stop_at_wait(waits_for_a_frame);
  testing::internal::CaptureStdout();
  const int code = run_busmimic(parse_busmimic_arguments(2, words), clock);
  const std::string printed = testing::internal::GetCapturedStdout();
  std::fprintf(stderr, "code %d, stopped %d, printed:\n%s", code, clock.Acted(), printed.c_str());
  return passed_if(code == 0 && clock.Acted());
}

TEST(BusmimicStop, AStopEndsTheIdleWaitOnASilentLine) {
  expect_stop_test_passes(run_until_the_idle_wait_stops);
}

}  // namespace
