// A stop ends the console bridge's idle wait on ComfortSoft's silent line: the loop, waiting
// for input, wakes for the stop alone and ends the run in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bridge/loop_wait.h"
#include "tests/bridge_console/bridge_fixture.h"
#include "tests/support/act_at_wait_clock.h"
#include "tests/support/pty_pair.h"
#include "tests/support/stop_test_process.h"

namespace {

// The idle pass's wait for input on the port.
bool waits_for_input(std::span<const int> readable, std::span<const int>, int timeout_ms) {
  return !readable.empty() && readable[0] >= 0 && timeout_ms == idle_wait_ms;
}

class BridgeStopTest : public BridgeTest {};

TEST_F(BridgeStopTest, AStopEndsTheIdleWaitOnASilentLine) {
  expect_stop_test_passes([this] {
    PtyPair line;
    auto port = std::make_unique<BridgePort>();
    port->SetDeviceName(line.slave_name().c_str());
    port->InitCOM();
    if (!line.ok() || !port->IsOpen()) return StopTestResult::set_up_failed;
    cs_port = port.get();
    ActAtWaitClock clock = stop_at_wait(waits_for_input);
    bridge_test_clock = &clock;
    testing::internal::CaptureStdout();
    FilterFlags flags;
    Execute(flags);
    const std::string printed = testing::internal::GetCapturedStdout();
    std::fprintf(stderr, "stopped %d, printed:\n%s", clock.Acted(), printed.c_str());
    return passed_if(clock.Acted() && printed.ends_with("== stop\n"));
  });
}

}  // namespace
