// A device gone while frameferry waits ends the run at once, without a stop: the relay's idle
// wait and the start-up device-code query's waits wait for the run's end beside their input.
// The relay's first idle wait is stretched to 20 s and the device goes as it begins, so that
// only the end's descriptors can end it in time (the wait's 500 ms look would not); the
// query, left to run on, would go on asking the bus.
#include <gtest/gtest.h>

#include <atomic>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/wait_clock.h"
#include "protocol/scan_table.h"
#include "tests/support/act_at_wait_clock.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"
#include "tests/support/refused_device_code_query.h"
#include "tools/frameferry/frameferry_args.h"
#include "tools/frameferry/frameferry_run.h"

namespace {

// Long enough that only the device's going ends the wait in time.
constexpr int stretched_wait_ms = 20000;

// The idle relay's wait for input: the first after the pause that follows the query (the
// run's first wait) that waits on descriptors; the relay's 1 ms paces wait on none.
ActAtWaitClock::Choice idle_relay_wait() {
  return [waits = 0](std::span<const int> readable, std::span<const int>, int timeout_ms) mutable {
    return ++waits > 1 && !readable.empty() && timeout_ms > 0;
  };
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct GoneCase {
  const char* name;
  bool can_side_goes;
  bool print_only;
};

TEST(FrameferryDeviceGoneInAWait, ADeviceGoneWhileTheRelayWaitsIdleEndsTheWaitAndTheRun) {
  const GoneCase cases[] = {
      {"CAN side gone", true, false},
      {"CAN side gone, printing only", true, true},
      {"ComfortSoft gone", false, false},
  };
  for (const GoneCase& gone : cases) {
    SCOPED_TRACE(gone.name);
    PtyPair can_line;
    PtyPair comfortsoft_line;
    ASSERT_TRUE(can_line.ok() && comfortsoft_line.ok());
    const std::string can_device = can_line.slave_name();
    const std::string comfortsoft_device =
        gone.print_only ? frameferry_stdout_device : comfortsoft_line.slave_name();
    const char* const words[] = {"frameferry", can_device.c_str(), comfortsoft_device.c_str(),
                                 "cs_com"};
    std::thread device([&can_line] { refuse_device_code_query(can_line); });
    ActAtWaitClock clock(
        idle_relay_wait(),
        [&] {
          device.join();
          (gone.can_side_goes ? can_line : comfortsoft_line).hang_up();
        },
        stretched_wait_ms);

    testing::internal::CaptureStdout();
    const int code = run_frameferry(read_frameferry_args(4, words), clock);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (device.joinable()) device.join();

    ASSERT_TRUE(clock.Acted()) << "the relay never waited idle\n" << printed;
    EXPECT_EQ(clock.AskedMs(), 500) << printed;
    EXPECT_GT(clock.Ready(), 0) << "the idle wait ran out of time\n" << printed;
    EXPECT_EQ(code, -1) << printed;
    EXPECT_EQ(count_of(printed, "Input/output error\n"), 1) << printed;
  }
}

// ComfortSoft's port gone while the query waits for the answer to its first request on a
// silent bus: the query asks the bus nothing more, and the run ends with the loss reported
// once. ComfortSoft has asked meanwhile, so its port holds input that waits for the relay.
TEST(FrameferryDeviceGoneInAWait, ComfortSoftGoneDuringTheQueryEndsItWithoutAnotherRequest) {
  PtyPair can_line;
  PtyPair comfortsoft_line;
  ASSERT_TRUE(can_line.ok() && comfortsoft_line.ok());
  const std::string can_device = can_line.slave_name();
  const std::string comfortsoft_device = comfortsoft_line.slave_name();
  const char* const words[] = {"frameferry", can_device.c_str(), comfortsoft_device.c_str(),
                               "cs_com"};
  std::atomic<bool> run_ended{false};
  std::size_t first_request = 0;
  std::size_t asked_after = 0;
  bool input_waits = false;
  std::thread bus([&] {
    first_request = can_line.read_exactly(12, program_start_limit_ms).size();
    const CsTelegram identification = cs_identification_telegram();
    comfortsoft_line.write(std::vector<std::uint8_t>(identification.begin(), identification.end()));
    input_waits = comfortsoft_line.wait_slave_queued(12, program_start_limit_ms);
    // The next try of the request would follow a second after the first.
    asked_after = can_line.read_until_quiet(0, 0).size();
    comfortsoft_line.hang_up();
    while (!run_ended) asked_after += can_line.read_exactly(12, 20).size();
    asked_after += can_line.read_until_quiet(0, 0).size();
  });

  testing::internal::CaptureStdout();
  const int code = run_frameferry(read_frameferry_args(4, words), system_wait_clock());
  const std::string printed = testing::internal::GetCapturedStdout();
  run_ended = true;
  bus.join();

  ASSERT_EQ(first_request, 12u) << printed;
  ASSERT_TRUE(input_waits);
  EXPECT_EQ(asked_after, 0u) << "bytes the query sent after ComfortSoft's port was gone\n"
                             << printed;
  EXPECT_EQ(code, -1) << printed;
  EXPECT_EQ(count_of(printed, "Input/output error\n"), 1) << printed;
}

}  // namespace
