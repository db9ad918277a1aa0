// The console programs started with one of their standard descriptors closed, as some service
// managers and scripts leave them: each finds /dev/null there, so no descriptor of its own
// (the stop signal's, its serial port, its socket) is taken for a standard one, and it serves
// as with all three open. busquery without standard input ends at once, at the end of input.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/busmimic_process.h"
#include "tests/support/can_server_port.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pty_pair.h"
#include "tests/support/slcan_adapter_standin.h"

namespace {

using namespace std::chrono_literals;
using Step = LoopbackServer::Step;

// What the program's descriptor `fd` names, as the system shows it.
std::string descriptor_target(pid_t pid, int fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  return length < 0 ? "(not open)" : std::string(target, static_cast<size_t>(length));
}

// A stop ends a program that serves with exit code 0.
void expect_stop_ends(ChildProcess& program) {
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(program_end_limit_ms), std::optional<int>(0)) << program.output();
}

// A read of AUSSENTEMP (0x000c) of device 0x180 from ComfortSoft's id, and its answer from the
// built-in table (21.5 degrees), as an SLCAN host and adapter write them.
const std::string slcan_read_request = "t68073100fa000c0000\r";
const std::string slcan_read_answer = "t1807D200FA000C00D7\r";

// quendel_dos answers ComfortSoft's identification with the built-in table's device code and
// a read with its value.
void quendel_dos_serves(int closed) {
  PtyPair line;
  ASSERT_TRUE(line.ok());
  ComfortSoftStandin comfortsoft(line, true);
  ChildProcess quendel_dos(program_path("quendel_dos"), {"COM7"}, {{"COM7", line.slave_path()}},
                           ChildProcess::Console::read, {closed});
  ASSERT_TRUE(comfortsoft.send_until_answered(cs_identification_telegram(),
                                              cs_ack_value_telegram(0x4a07), 100));
  EXPECT_EQ(comfortsoft.exchange(cs_read_telegram(0x180, 0x000c)),
            cs_read_answer_telegram(0x180, 0x000c, 0x00d7));
  EXPECT_EQ(descriptor_target(quendel_dos.pid(), closed), "/dev/null");
  expect_stop_ends(quendel_dos);
}

// busmimic answers an SLCAN host's version request and a read of the bus.
void busmimic_serves(int closed) {
  PtyPair line;
  ASSERT_TRUE(line.ok());
  ChildProcess busmimic(program_path("busmimic"), {"COM7"}, {{"COM7", line.slave_path()}},
                        ChildProcess::Console::read, {closed});
  ASSERT_TRUE(wait_until_busmimic_answers(line));
  line.write(slcan_read_request);
  const std::vector<std::uint8_t> reply = line.read_exactly(slcan_read_answer.size(), 2000);
  EXPECT_EQ(std::string(reply.begin(), reply.end()), slcan_read_answer);
  EXPECT_EQ(descriptor_target(busmimic.pid(), closed), "/dev/null");
  expect_stop_ends(busmimic);
}

// frameferry, past its device-code query, relays a bus frame to ComfortSoft as a telegram.
void frameferry_serves(int closed) {
  PtyPair can_line;
  PtyPair comfortsoft_line;
  ASSERT_TRUE(can_line.ok() && comfortsoft_line.ok());
  SlcanAdapterStandin adapter(can_line);
  ChildProcess frameferry(
      program_path("frameferry"), {"COM3", "COM4"},
      {{"COM3", can_line.slave_path()}, {"COM4", comfortsoft_line.slave_path()}},
      ChildProcess::Console::read, {closed});
  ASSERT_TRUE(adapter.refuse_frame_lines(10, program_start_limit_ms));
  // Once the pause after the query is over, a bus frame reaches ComfortSoft as its telegram.
  ComfortSoftStandin comfortsoft(comfortsoft_line, false);
  const CsTelegram relayed = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
  bool reached = false;
  for (int sent = 0; sent < 100 && !reached; ++sent) {
    adapter.reply(slcan_read_answer);
    reached = comfortsoft.read_answer(200) == relayed;
  }
  EXPECT_TRUE(reached) << frameferry.output();
  EXPECT_EQ(descriptor_target(frameferry.pid(), closed), "/dev/null");
  expect_stop_ends(frameferry);
}

const std::string busquery_greeting =
    "Elster-Kromschr\x94 \bder TCP/IP client\n"
    "sends each typed line to the CAN server and prints its answer\n"
    "\n"
    "used IP address 127.0.0.1\n\n";

// busquery sends typed lines to the CAN server and takes its answers: the second request shows
// that the first exchange ended, and with its standard output open it prints both answers.
// Without standard input it ends at the end of input, at once, as after "end".
void busquery_serves(int closed) {
  CanServerPortClaim claim;
  ASSERT_TRUE(claim.held()) << "port 5524 stayed claimed";
  LoopbackServer server({Step().Send("first answer\n"), Step().Send("second answer\n")}, false,
                        CanServerPortClaim::port);
  server.request_limit = 400ms;
  ChildProcess busquery(program_path("busquery"), {"127.0.0.1"}, {}, ChildProcess::Console::read,
                        {closed});
  ASSERT_TRUE(busquery.started());
  if (closed == STDIN_FILENO) {
    EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), std::optional<int>(0));
    EXPECT_EQ(busquery.output(), busquery_greeting + ">> bye-bye\n\n");
    EXPECT_TRUE(server.requests().empty());
    return;
  }
  ASSERT_TRUE(busquery.write_stdin("0d 00 0d 01 00 0b 00 00 00 00\nagain\n"));
  ASSERT_TRUE(server.WaitForRequests(2, std::chrono::milliseconds(program_start_limit_ms)));
  EXPECT_EQ(descriptor_target(busquery.pid(), closed), "/dev/null");
  busquery.close_stdin();
  EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), std::optional<int>(0));
  EXPECT_EQ(server.requests(),
            (std::vector<std::string>{"0d 00 0d 01 00 0b 00 00 00 00 00 26\n", "again\n"}));
  if (closed == STDERR_FILENO) {
    EXPECT_EQ(busquery.output(), busquery_greeting +
                                     ">> connected\nfirst answer\n>> connected\nsecond answer\n"
                                     ">> bye-bye\n\n");
  }
}

struct Program {
  const char* name;
  void (*serves)(int closed);
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program programs[] = {{"quendel_dos", quendel_dos_serves},
                            {"busmimic", busmimic_serves},
                            {"frameferry", frameferry_serves},
                            {"busquery", busquery_serves}};

class ClosedStandardDescriptor : public testing::TestWithParam<std::tuple<Program, int>> {};

TEST_P(ClosedStandardDescriptor, IsOpenedOnDevNullAndTheProgramServes) {
  const auto& [program, closed] = GetParam();
  program.serves(closed);
}

std::string case_name(const testing::TestParamInfo<std::tuple<Program, int>>& info) {
  return std::string(std::get<0>(info.param).name) + "_closed_" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Programs, ClosedStandardDescriptor,
                         testing::Combine(testing::ValuesIn(programs), testing::Values(0, 1, 2)),
                         case_name);

}  // namespace
