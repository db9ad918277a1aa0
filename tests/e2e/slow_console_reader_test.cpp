// A program whose printing is its work, read by a console that takes output slowly (100 bytes
// every 50 ms, 2 kB/s): the program waits for it, and every line arrives once, in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/can_server_port.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pty_pair.h"
#include "tests/support/slcan_adapter_standin.h"
#include "tests/support/spawn.h"
#include "tests/support/test_console.h"
#include "tests/support/text_lines.h"

namespace {

using namespace std::chrono_literals;

// A program whose standard output and error are a pipe that the test reads at its own pace,
// and whose standard input is `typed` and then its end. The pipe holds one page, so that the
// program's own queue fills soon; the destructor kills a program that is still running and
// reaps it.
class SlowlyReadProgram {
 public:
  SlowlyReadProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::pair<std::string, std::string>>& environment,
                    const std::string& typed = "")
      : console_(TestConsole::Kind::pipe) {
    if (!console_.ok()) return;
    pipe_capacity_ = fcntl(console_.far_end(), F_SETPIPE_SZ, 4096);
    if (pipe_capacity_ < 0) return;
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    // What is typed fits the pipe, so it is written before the program starts.
    const bool input_written =
        typed.size() < 65536 &&
        write(input[1], typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
    close(input[1]);
    if (input_written)
      pid_ = spawn_process(program, arguments, environment,
                           {{0, input[0]}, {1, console_.written()}, {2, console_.written()}});
    close(input[0]);
    console_.close_written();
  }
  ~SlowlyReadProgram() {
    if (pid_ > 0 && !exit_code_) {
      kill(pid_, SIGKILL);
      reap_within(pid_, program_end_limit_ms);
    }
  }
  SlowlyReadProgram(const SlowlyReadProgram&) = delete;
  SlowlyReadProgram& operator=(const SlowlyReadProgram&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int number) { kill(pid_, number); }
  std::optional<int> wait_exit(int timeout_ms) {
    if (!exit_code_) exit_code_ = reap_within(pid_, timeout_ms);
    return exit_code_;
  }

  // Takes at most `most` bytes of what waits in the pipe, waiting for some at most wait_ms;
  // false once nothing came.
  bool take(std::size_t most, int wait_ms) {
    pollfd input{console_.far_end(), POLLIN, 0};
    if (poll(&input, 1, wait_ms) != 1) return false;
    char chunk[4096];
    const ssize_t got = read(console_.far_end(), chunk, std::min(most, sizeof chunk));
    if (got <= 0) return false;
    taken_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
  const std::string& taken() const { return taken_; }
  // The bytes the pipe holds.
  int pipe_capacity() const { return pipe_capacity_; }

 private:
  TestConsole console_;
  int pipe_capacity_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::string taken_;
};

// The bus frame numbered `number`: device 0x180 answers a read of index 0x000c with it as the
// value, as an SLCAN adapter writes it.
std::string numbered_bus_frame(int number) {
  char line[32];
  std::snprintf(line, sizeof line, "t1807D200FA000C%04X\r", static_cast<unsigned>(number));
  return line;
}

// The frames' numbers in the order that frameferry's dump lines show them.
std::vector<int> numbers_dumped(const std::string& printed) {
  const std::string_view dumped = " 180 00 [7] d2 00 fa 00 0c ";
  std::vector<int> numbers;
  for (const std::string& line : text_lines::whole_lines(printed)) {
    const std::size_t at = line.find(dumped);
    if (at == std::string::npos || line.size() < at + dumped.size() + 6) continue;
    // The value's two bytes, "hh hh ", follow.
    const std::string value =
        line.substr(at + dumped.size(), 2) + line.substr(at + dumped.size() + 3, 2);
    if (line[at + dumped.size() + 5] != ' ') continue;
    if (const auto number = text_lines::number_between(value, "", "", 16))
      numbers.push_back(static_cast<int>(*number));
  }
  return numbers;
}

// Each of 0 to count - 1, once, in order.
void expect_numbered_in_order(const std::vector<int>& numbers, int count) {
  std::vector<int> expected(static_cast<std::size_t>(count));
  for (int number = 0; number < count; ++number)
    expected[static_cast<std::size_t>(number)] = number;
  const auto wrong =
      std::mismatch(numbers.begin(), numbers.end(), expected.begin(), expected.end());
  EXPECT_TRUE(numbers == expected)
      << numbers.size() << " of " << count << " shown; the first missing or out of place: "
      << (wrong.second == expected.end() ? -1 : *wrong.second);
}

// frameferry printing the bus in place of ComfortSoft's port: the bus sends 1500 frames in
// 3 s, some 130 kB of dump lines, while the console takes 100 bytes every 50 ms, far more than
// the pipe and the program's queue hold; then the console takes the rest at full pace.
TEST(SlowConsoleReader, FrameferryStdoutPrintsEveryBusFrameInOrder) {
  const int frames = 1500;
  PtyPair can_line;
  ASSERT_TRUE(can_line.ok());
  SlcanAdapterStandin adapter(can_line);
  SlowlyReadProgram frameferry(program_path("frameferry"), {"COM3", "stdout"},
                               {{"COM3", can_line.slave_path()}});
  ASSERT_TRUE(frameferry.started());
  auto bus = std::async(std::launch::async, [&] {
    // The ten requests of the device-code query each get a frame that is no answer.
    if (!adapter.refuse_frame_lines(10, program_start_limit_ms)) return false;
    for (int frame = 0; frame < frames; ++frame) {
      if (!adapter.reply(numbered_bus_frame(frame))) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  });
  while (bus.wait_for(50ms) != std::future_status::ready) frameferry.take(100, 0);
  EXPECT_TRUE(bus.get());
  while (numbers_dumped(frameferry.taken()).size() < static_cast<std::size_t>(frames) &&
         frameferry.take(4096, 5000)) {
  }
  expect_numbered_in_order(numbers_dumped(frameferry.taken()), frames);
  frameferry.signal(SIGTERM);
  EXPECT_EQ(frameferry.wait_exit(program_end_limit_ms), std::optional<int>(0));
}

// busquery printing the CAN server's answers to 2500 typed lines, some 110 kB: the console
// takes 100 bytes every 50 ms for 3 s, far less than the pipe and the program's queue hold,
// then the rest at full pace, to the program's end at the end of input. While it is read
// slowly, busquery's printing runs ahead of it by more than the pipe holds, and never by
// more than the pipe and its queue of 16 kB hold: it waits for the reader, and asks the
// server for no more than it can print.
TEST(SlowConsoleReader, BusqueryPrintsEveryAnswerInOrder) {
  const int lines = 2500;
  CanServerPortClaim claim;
  ASSERT_TRUE(claim.held()) << "port 5524 stayed claimed";
  std::vector<LoopbackServer::Step> answers;
  std::string typed;
  for (int line = 0; line < lines; ++line) {
    char answer[80];
    std::snprintf(answer, sizeof answer, "answer %04d of 2500, in order\n", line);
    answers.push_back(LoopbackServer::Step().Read(LoopbackServer::Request::telegram).Send(answer));
    char typed_line[16];
    std::snprintf(typed_line, sizeof typed_line, "line %06d\n", line);  // 12 bytes, a request
    typed += typed_line;
  }
  LoopbackServer server(answers, false, CanServerPortClaim::port);
  SlowlyReadProgram busquery(program_path("busquery"), {"127.0.0.1"}, {}, typed);
  ASSERT_TRUE(busquery.started());
  // Once the server has a request, busquery has printed the prompt and "connected" for it and
  // for each line before, and each earlier answer: at least this far is its printing ahead
  // of what the console took (its banner aside).
  const long long request_line = std::string_view(">> connected\n").size();
  const long long answer_line = std::string_view("answer 0000 of 2500, in order\n").size();
  long long most_ahead = 0;
  for (int turn = 0; turn < 60; ++turn) {
    busquery.take(100, 0);
    const auto served = static_cast<long long>(server.requests().size());
    const long long printed =
        served * (request_line + answer_line) - (served > 0 ? answer_line : 0);
    most_ahead = std::max(most_ahead, printed - static_cast<long long>(busquery.taken().size()));
    std::this_thread::sleep_for(50ms);
  }
  // The console was full, and more waited in busquery; but it printed no further than the
  // pipe and its queue hold (a prompt that waits for room and its line's rest beside).
  EXPECT_GT(most_ahead, busquery.pipe_capacity()) << "the console never filled";
  EXPECT_LE(most_ahead, busquery.pipe_capacity() + 16 * 1024 + request_line)
      << "busquery printed on without waiting for the console";
  while (busquery.taken().find(">> bye-bye\n") == std::string::npos && busquery.take(4096, 5000)) {
  }
  std::vector<int> numbers;
  for (const std::string& line : text_lines::whole_lines(busquery.taken())) {
    const auto number = text_lines::number_between(line, "answer ", " of 2500, in order");
    if (number && line.size() == std::string_view("answer 0000 of 2500, in order").size())
      numbers.push_back(static_cast<int>(*number));
  }
  expect_numbered_in_order(numbers, lines);
  EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), std::optional<int>(0));
}

}  // namespace
