// KComm on a pseudo-terminal whose far end goes away while nobody reads the port: the
// descriptor that tells the device gone and the look that finds it gone without reading it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/kcomm.h"
#include "platform/wait_clock.h"
#include "tests/support/pty_pair.h"

namespace {

TEST(KCommGone, IsToldApartFromWaitingInputAndReportedOnce) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  KComm port;
  port.SetDeviceName(pty.slave_name().c_str());
  ASSERT_TRUE(port.InitCOM());
  WaitClock& clock = system_wait_clock();

  // Input that waits is no sign of a device gone, and the look takes none of it.
  ASSERT_TRUE(pty.write(std::vector<std::uint8_t>{0x0D, 0x42}));
  ASSERT_TRUE(pty.wait_slave_queued(2, 2000));
  const int gone_fd = port.GoneFd();
  ASSERT_GE(gone_fd, 0);
  EXPECT_TRUE(clock.Readable(port.InputFd()));
  EXPECT_FALSE(clock.Readable(gone_fd));
  EXPECT_FALSE(port.ReportIfGone());
  EXPECT_EQ(port.ReadFromCOM(), 0x0D);
  EXPECT_EQ(port.ReadFromCOM(), 0x42);

  // The far end goes: the descriptor wakes a wait on it, the look reports the device gone once.
  pty.hang_up();
  const int ends[] = {gone_fd};
  EXPECT_EQ(clock.Wait(ends, {}, 5000), 1);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(port.ReportIfGone());
  EXPECT_TRUE(port.ReportIfGone());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Input/output error\n");
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.GoneFd(), -1);
}

}  // namespace
