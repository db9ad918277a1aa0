// A program loop's idle wait on a serial port's input descriptor, which the stop request
// ends too without the loop asking for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>

#include "comm/kcomm.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"
#include "tests/support/pty_pair.h"
#include "tests/support/stop_test_process.h"

namespace {

using namespace std::chrono_literals;

bool open_on(KComm& port, const PtyPair& line) {
  port.SetDeviceName(line.slave_name().c_str());
  return port.InitCOM() && port.IsOpen() && port.InputFd() >= 0;
}

// Waits on the port alone for at most 10 s: a wait that ends within 5 s woke for what came.
void wait_for_port_input(const KComm& port) {
  const int input = port.InputFd();
  system_wait_clock().Wait({&input, 1}, {}, 10'000);
}

TEST(PortInputWait, AByteOnThePortEndsTheWait) {
  PtyPair line;
  ASSERT_TRUE(line.ok());
  KComm port;
  ASSERT_TRUE(open_on(port, line));
  ASSERT_EQ(port.ReadFromCOM(), read_nothing_waiting);

  std::future<void> waiting = std::async(std::launch::async, [&] { wait_for_port_input(port); });
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout) << "woke with nothing there";
  ASSERT_TRUE(line.write("\x0d"));
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(port.ReadFromCOM(), 0x0d);

  port.ExitCOM();
  EXPECT_EQ(port.InputFd(), -1);
}

TEST(PortInputWait, AStopEndsTheWait) {
  expect_stop_test_passes([] {
    PtyPair line;
    KComm port;
    if (!open_on(port, line)) return StopTestResult::set_up_failed;
    std::future<void> waiting = std::async(std::launch::async, [&] { wait_for_port_input(port); });
    if (waiting.wait_for(100ms) != std::future_status::timeout) {
      std::fprintf(stderr, "woke with nothing there\n");
      return StopTestResult::failed;
    }
    note_stop_signal();
    return passed_if(waiting.wait_for(5s) == std::future_status::ready);
  });
}

}  // namespace
