// A stop during KComm's write to a line that takes nothing more: the write fails at once and
// prints nothing, since nothing went wrong; the program is ending.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comm/kcomm.h"
#include "platform/serial_device.h"
#include "tests/support/act_at_wait_clock.h"
#include "tests/support/pty_pair.h"
#include "tests/support/stop_test_process.h"

namespace {

TEST(KCommWriteStop, AStopEndsTheWriteWithoutAMessage) {
  expect_stop_test_passes([] {
    PtyPair line;
    ActAtWaitClock clock = stop_at_wait(waits_for_room);
    KComm port(make_serial_device_on(clock));
    port.SetDeviceName(line.slave_name().c_str());
    if (!line.ok() || !port.InitCOM() || !port.IsOpen()) return StopTestResult::set_up_failed;
    // Nobody reads the line: it fills up and the write waits for room.
    std::vector<std::uint8_t> bytes(1 << 20, 0x55);
    testing::internal::CaptureStdout();
    const bool written = port.WriteBufferToCOM(bytes.data(), static_cast<int>(bytes.size()));
    const std::string printed = testing::internal::GetCapturedStdout();
    std::fprintf(stderr, "written %d, stopped %d, printed \"%s\"\n", written, clock.Acted(),
                 printed.c_str());
    return passed_if(!written && clock.Acted() && printed.empty() && port.IsOpen());
  });
}

}  // namespace
