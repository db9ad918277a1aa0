// A device that goes away during the second's pause after the start-up query ends frameferry
// as it ends the relay: the serial layer's report once, -1. The pause waits for the device's
// going: here its wait is stretched to 20 s, so that only that can end it early.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "protocol/scan_table.h"
#include "tests/support/act_at_wait_clock.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"
#include "tests/support/refused_device_code_query.h"
#include "tools/frameferry/frameferry_args.h"
#include "tools/frameferry/frameferry_run.h"

namespace {

// Long enough that only the device's going ends the pause in time.
constexpr int stretched_pause_ms = 20000;

TEST(FrameferryDeviceGone, ADeviceGoneDuringThePauseAfterTheQueryEndsTheRun) {
  for (bool can_side_goes : {true, false}) {
    SCOPED_TRACE(can_side_goes ? "CAN side gone" : "ComfortSoft gone");
    PtyPair can_line;
    PtyPair comfortsoft_line;
    ASSERT_TRUE(can_line.ok() && comfortsoft_line.ok());
    const std::string can_device = can_line.slave_name();
    const std::string comfortsoft_device = comfortsoft_line.slave_name();
    const char* const words[] = {"frameferry", can_device.c_str(), comfortsoft_device.c_str(),
                                 "cs_com"};
    std::thread device([&can_line] { refuse_device_code_query(can_line); });
    // The run's first wait is the pause after the query.
    ActAtWaitClock clock(
        any_wait,
        [&] {
          device.join();
          (can_side_goes ? can_line : comfortsoft_line).hang_up();
        },
        stretched_pause_ms);

    testing::internal::CaptureStdout();
    const int code = run_frameferry(read_frameferry_args(4, words), clock);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (device.joinable()) device.join();

    EXPECT_EQ(code, -1) << printed;
    // The pause's second, which the device's going ended.
    EXPECT_EQ(clock.AskedMs(), 1000) << printed;
    EXPECT_GT(clock.Ready(), 0) << printed;
    EXPECT_NE(printed.find("Input/output error\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Input/output error\n"), printed.rfind("Input/output error\n"))
        << printed;
  }
}

}  // namespace
