// frameferry's end rule on real lines: a device gone on either side ends the run, its
// descriptors wake a wait that nothing else wakes, and the loss is reported once. Before, a
// telegram from ComfortSoft waits unread on its port, as it does all through the start-up.
#include "tools/frameferry/run_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/kcan_cs.h"
#include "comm/kcan_elster.h"
#include "platform/wait_clock.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"

namespace {

struct EndCase {
  const char* name;
  bool can_side_goes;
  bool print_only;
};

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(FrameferryRunEnd, ADeviceGoneOnEitherSideEndsTheRunAndWakesItsWait) {
  const EndCase cases[] = {
      {"CAN side gone", true, false},
      {"ComfortSoft gone", false, false},
      {"CAN side gone, printing only", true, true},
  };
  for (const EndCase& end_case : cases) {
    SCOPED_TRACE(end_case.name);
    PtyPair can_line;
    PtyPair comfortsoft_line;
    ASSERT_TRUE(can_line.ok() && comfortsoft_line.ok());
    testing::internal::CaptureStdout();
    KCanElster can_side;
    can_side.DriverKind = KCanServer::cs_driver;
    KCanCS comfortsoft;
    const bool opened =
        can_side.Init(can_line.slave_name().c_str(), 0x700) &&
        (end_case.print_only || comfortsoft.Init(comfortsoft_line.slave_name().c_str()));
    can_side.Resume();
    const RunEnd end(can_side, comfortsoft, end_case.print_only);
    WaitClock& clock = system_wait_clock();

    const CsTelegram identification = cs_identification_telegram();
    comfortsoft_line.write(std::vector<std::uint8_t>(identification.begin(), identification.end()));
    const bool input_waits = end_case.print_only || comfortsoft_line.wait_slave_queued(12, 2000);
    const bool reached_before = end.Reached();
    const int ready_before = clock.Wait(end.Fds(), {}, 0);

    (end_case.can_side_goes ? can_line : comfortsoft_line).hang_up();
    const int ready_after = clock.Wait(end.Fds(), {}, 5000);
    const bool reached_after = end.Reached();
    can_side.Stop();
    const std::string printed = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(opened) << printed;
    ASSERT_TRUE(input_waits);
    EXPECT_FALSE(reached_before) << printed;
    EXPECT_EQ(ready_before, 0) << printed;
    EXPECT_GT(ready_after, 0) << "the wait ran out of time\n" << printed;
    EXPECT_TRUE(reached_after) << printed;
    EXPECT_EQ(count_of(printed, "Input/output error\n"), 1) << printed;
  }
}

}  // namespace
