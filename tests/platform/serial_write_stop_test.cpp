// A write to a line that takes nothing more waits for room through the wait clock, so that a
// stop ends it at once instead of after the write's whole wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/serial_device.h"
#include "tests/support/act_at_wait_clock.h"
#include "tests/support/pty_pair.h"
#include "tests/support/stop_test_process.h"

namespace {

// Nobody reads the master, so the line fills up; the write's wait for room then meets the stop
// and ends with ECANCELED and what it wrote, which all reached the peer.
TEST(SerialWriteStop, AStopEndsTheWaitForRoomWithWhatWasWritten) {
  expect_stop_test_passes([] {
    PtyPair pty;
    ActAtWaitClock clock = stop_at_wait(waits_for_room);
    auto device = make_serial_device_on(clock);
    if (!pty.ok() || device->open(pty.slave_path().c_str()) != 0 ||
        device->configure(SerialSettings{}) != 0) {
      return StopTestResult::set_up_failed;
    }
    std::vector<std::uint8_t> bytes(1 << 20, 0x55);
    int written = 0;
    const int error = device->write(bytes.data(), static_cast<int>(bytes.size()), written);
    // The line passes the bytes on at the kernel's pace: they are read within the case's alarm.
    const int read_limit_ms = stop_test_alarm_s * 1000 / 2;
    const std::size_t reached =
        pty.read_at_least(static_cast<std::size_t>(std::max(written, 0)), read_limit_ms).size();
    std::fprintf(stderr, "error %d, %d written, %zu reached the peer, stopped %d\n", error, written,
                 reached, clock.Acted());
    const bool partly = written > 0 && written < static_cast<int>(bytes.size());
    return passed_if(error == ECANCELED && partly && reached == static_cast<std::size_t>(written));
  });
}

}  // namespace
