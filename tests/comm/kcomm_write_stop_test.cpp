// A stop during KComm's write to a line that takes nothing more: the write fails at once and
// prints nothing, since nothing went wrong; the program is ending.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "comm/kcomm.h"
#include "platform/serial_device.h"
#include "tests/support/pty_pair.h"
#include "tests/support/stop_at_wait_clock.h"

namespace {

// In a process of its own: the stop is the process's and stays set.
TEST(KCommWriteStop, AStopEndsTheWriteWithoutAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(10);  // a wait that the stop does not end fails here instead of hanging
        PtyPair line;
        StopAtWaitClock clock(waits_for_room);
        KComm port(make_serial_device_on(clock));
        port.SetDeviceName(line.slave_name().c_str());
        if (!line.ok() || !port.InitCOM() || !port.IsOpen()) std::_Exit(2);
        // Nobody reads the line: it fills up and the write waits for room.
        std::vector<std::uint8_t> bytes(1 << 20, 0x55);
        testing::internal::CaptureStdout();
        const bool written = port.WriteBufferToCOM(bytes.data(), static_cast<int>(bytes.size()));
        const std::string printed = testing::internal::GetCapturedStdout();
        std::fprintf(stderr, "written %d, stopped %d, printed \"%s\"\n", written, clock.Stopped(),
                     printed.c_str());
        std::_Exit(!written && clock.Stopped() && printed.empty() && port.IsOpen() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
