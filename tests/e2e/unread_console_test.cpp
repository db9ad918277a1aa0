// The console programs while nobody reads their console (a terminal held with Ctrl+S, a
// remote session that stalls): their standard output is a pseudo-terminal whose far end the
// test never reads, filled by the program's own output first, so that the program waits to
// write more. One SIGTERM must end each in order. The bound on the end only keeps a test that
// fails from hanging and holds on a busy machine; how soon a stop ends them is measured in
// bench/console/stop_to_exit_bench.cpp.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/can_server_port.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pty_pair.h"
#include "tests/support/slcan_adapter_standin.h"

namespace {

using namespace std::chrono_literals;
using Console = ChildProcess::Console;

constexpr auto fill_limit = 30s;

// A frame line of 20 characters takes some 1.7 ms at the SLCAN line's 115200 baud.
constexpr auto slcan_line_pace = 2ms;

// One SIGTERM, then the exit code of an orderly end (nothing when it did not end).
std::optional<int> code_after_one_stop(ChildProcess& program) {
  program.signal(SIGTERM);
  return program.wait_exit(program_end_limit_ms);
}

// busmimic with trace, asked for a value at the line's pace by a host that never reads the
// answers: three trace lines a request fill the console, and once a thread waits to write the
// next one, the receive thread takes no more (it waits to write or for the output's lock), so
// the requests that follow stay unread on its line.
TEST(UnreadConsole, OneStopEndsBusmimicHeldInATraceLine) {
  PtyPair line;
  ASSERT_TRUE(line.ok());
  ChildProcess busmimic(program_path("busmimic"), {"COM7", "trace"}, {{"COM7", line.slave_path()}},
                        Console::unread);
  const std::string request = "t68073100fa000c0000\r";
  ASSERT_TRUE(eventually(
      [&] {
        line.write(request);
        return busmimic.console_held() && line.wait_slave_queued(10 * request.size(), 0);
      },
      fill_limit, slcan_line_pace));
  EXPECT_EQ(code_after_one_stop(busmimic), std::optional<int>(0));
}

// frameferry relaying an SLCAN adapter's bus frames, one at the line's pace, and printing
// each: in "stdout" mode its dump line and its telegram's digits, with trace its dump line
// before the telegram goes to ComfortSoft. The lines fill the console and the relay waits to
// write the next one.
TEST(UnreadConsole, OneStopEndsFrameferryHeldInAFrameLine) {
  struct Case {
    const char* mode;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {{"stdout", {"COM3", "stdout"}}, {"trace", {"COM3", "COM4", "trace"}}};
  for (const Case& c : cases) {
    PtyPair can_line;
    PtyPair comfortsoft_line;
    ASSERT_TRUE(can_line.ok() && comfortsoft_line.ok());
    SlcanAdapterStandin adapter(can_line);
    ChildProcess frameferry(
        program_path("frameferry"), c.arguments,
        {{"COM3", can_line.slave_path()}, {"COM4", comfortsoft_line.slave_path()}},
        Console::unread);
    // The ten requests of the device-code query each get a frame that is no answer.
    ASSERT_TRUE(adapter.refuse_frame_lines(10, program_start_limit_ms)) << c.mode;
    const std::string frame = "t1807D200FA000C00D7\r";
    ASSERT_TRUE(eventually(
        [&] {
          adapter.reply(frame);
          return frameferry.console_held();
        },
        fill_limit, slcan_line_pace))
        << c.mode;
    EXPECT_EQ(code_after_one_stop(frameferry), std::optional<int>(0)) << c.mode;
  }
}

// busquery given many lines at once, each answered by the CAN server: its prompts, the
// "connected" lines and the answers fill the console, and the dialogue waits to write the
// next one with typed lines left.
TEST(UnreadConsole, OneStopEndsBusqueryHeldInAnAnswer) {
  CanServerPortClaim claim;
  ASSERT_TRUE(claim.held()) << "port 5524 stayed claimed";
  const std::string telegram = "0d 00 0d 01 00 0b 00 00 00 00";
  LoopbackServer server(
      {LoopbackServer::Step().Read(LoopbackServer::Request::none).Send(telegram + " 00 26\n")},
      true, CanServerPortClaim::port);
  ChildProcess busquery(program_path("busquery"), {"127.0.0.1"}, {}, Console::unread);
  // Each line prints some 50 characters; these print more than three times what fits.
  const int typed_lines = 1500;
  std::string typed;
  for (int line = 0; line < typed_lines; ++line) typed += telegram + "\n";
  ASSERT_TRUE(busquery.write_stdin(typed));
  ASSERT_TRUE(eventually([&] { return busquery.console_held(); }, fill_limit));
  EXPECT_LT(server.requests().size(), static_cast<std::size_t>(typed_lines));
  EXPECT_EQ(code_after_one_stop(busquery), std::optional<int>(0));
}

}  // namespace
