// A stop ends frameferry's idle wait while the CAN side and ComfortSoft are silent: the relay,
// waiting for a frame in the ring or a byte from ComfortSoft, wakes for the stop alone and
// ends the run in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "protocol/scan_table.h"
#include "tests/support/act_at_wait_clock.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"
#include "tests/support/stop_test_process.h"
#include "tools/frameferry/frameferry_args.h"
#include "tools/frameferry/frameferry_run.h"

namespace {

// The idle relay's wait for input. The run's first wait is the pause after the query, which
// waits for a device gone; the 1 ms paces wait on nothing.
ActAtWaitClock::Choice idle_relay_wait() {
  return [waits = 0](std::span<const int> readable, std::span<const int>, int timeout_ms) mutable {
    return ++waits > 1 && !readable.empty() && readable[0] >= 0 && timeout_ms > 0;
  };
}

// Plays a telegram device that refuses each request of the start-up device-code query with a
// telegram that cs_to_frame cannot take, so that every probe row fails at once and the query
// ends without a stop.
void refuse_query(PtyPair& can_line, int rows) {
  CsTelegram refusal = cs_read_answer_telegram(0x601, 0x000b, 0);
  refusal[0] = 0x1D;
  cs_seal(refusal);
  for (int row = 0; row < rows; ++row) {
    if (can_line.read_exactly(12, 5000).size() != 12) return;
    can_line.write(std::vector<std::uint8_t>(refusal.begin(), refusal.end()));
  }
}

// frameferry between a CAN side that refuses the query and a silent ComfortSoft, with the
// clock that notes a stop as the relay's idle wait begins; passed when the run ended in order
// at that stop.
StopTestResult run_until_the_idle_wait_stops() {
  PtyPair can_line;
  PtyPair comfortsoft_line;
  if (!can_line.ok() || !comfortsoft_line.ok()) return StopTestResult::set_up_failed;
  const std::string can_device = can_line.slave_name();
  const std::string comfortsoft_device = comfortsoft_line.slave_name();
  const char* const words[] = {"frameferry", can_device.c_str(), comfortsoft_device.c_str(),
                               "cs_com"};
  std::thread device([&can_line] { refuse_query(can_line, kennwort_probe_count - 1); });
  ActAtWaitClock clock = stop_at_wait(idle_relay_wait());
  testing::internal::CaptureStdout();
  const int code = run_frameferry(read_frameferry_args(4, words), clock);
  const std::string printed = testing::internal::GetCapturedStdout();
  device.join();
  std::fprintf(stderr, "code %d, stopped %d, printed:\n%s", code, clock.Acted(), printed.c_str());
  return passed_if(code == 0 && clock.Acted());
}

TEST(FrameferryStop, AStopEndsTheIdleWaitOnSilentLines) {
  expect_stop_test_passes(run_until_the_idle_wait_stops);
}

}  // namespace
