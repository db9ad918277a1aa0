// The console programs' standard output by the rules of platform/standard_output.h, seen from
// outside: a pipe whose reader left ends a program whose printing is its work (by SIGPIPE at
// that signal's default action; ignored, with a message and a failure) and asks nothing more
// of its server, while a program that serves a line serves on where SIGPIPE is ignored; a
// program at its end with a held console waits without spinning until one stop ends it; a
// held console costs each program at most one wake-up a second while its lines wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/busmimic_process.h"
#include "tests/support/can_server_port.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/eventually.h"
#include "tests/support/frameferry_relaying.h"
#include "tests/support/loopback_server.h"
#include "tests/support/process_threads.h"
#include "tests/support/pty_pair.h"
#include "tests/support/slcan_adapter_standin.h"

namespace {

using namespace std::chrono_literals;
using BrokenPipe = ChildProcess::BrokenPipe;
using Console = ChildProcess::Console;
using Environment = std::vector<std::pair<std::string, std::string>>;

constexpr int ended_by_sigpipe = 128 + SIGPIPE;

const BrokenPipe both_dispositions[] = {BrokenPipe::default_action, BrokenPipe::ignored};

const char* name_of(BrokenPipe broken_pipe) {
  return broken_pipe == BrokenPipe::ignored ? "SIGPIPE ignored" : "SIGPIPE at its default action";
}

// Standard output on a pipe that the test reads as a pager does and can leave, standard error
// apart, SIGPIPE as `broken_pipe` says.
ChildProcess::Options paged(BrokenPipe broken_pipe) {
  return {.console = Console::pager_pipe, .broken_pipe = broken_pipe};
}

// A telegram line as typed into busquery, and the CAN server's answer to it.
const std::string typed_telegram = "0d 00 0d 01 00 0b 00 00 00 00\n";
const std::string server_answer = "0d 00 0d 01 00 0b 00 00 00 00 00 26\n";

// The CAN server on 127.0.0.1:5524 (under `claim`), answering every connection at once.
std::unique_ptr<LoopbackServer> answering_can_server() {
  return std::make_unique<LoopbackServer>(
      std::vector<LoopbackServer::Step>{
          LoopbackServer::Step().Read(LoopbackServer::Request::none).Send(server_answer)},
      true, CanServerPortClaim::port);
}

std::string typed_lines(int count) {
  std::string typed;
  for (int line = 0; line < count; ++line) typed += typed_telegram;
  return typed;
}

// The exit of a program that should end by itself within `limit_ms`; one that does not is
// killed, so that nothing the test waits for afterwards waits for it.
std::optional<int> exit_or_kill(ChildProcess& program, int limit_ms = program_end_limit_ms) {
  const std::optional<int> exit_code = program.wait_exit(limit_ms);
  if (!exit_code) {
    program.signal(SIGKILL);
    program.wait_exit(program_end_limit_ms);
  }
  return exit_code;
}

// The exit of a program that should end by itself within program_end_limit_ms while `meanwhile`
// goes on (the bus sends, ComfortSoft asks), every few milliseconds; one that does not is
// killed.
std::optional<int> exit_meanwhile(ChildProcess& program, const std::function<void()>& meanwhile) {
  std::optional<int> exit_code;
  eventually(
      [&] {
        meanwhile();
        exit_code = program.wait_exit(2);
        return exit_code.has_value();
      },
      std::chrono::milliseconds(program_end_limit_ms), 0ms);
  return exit_code ? exit_code : exit_or_kill(program, 0);
}

// busquery given 10,000 telegram lines, its reader gone after the first answers: it ends
// within a bounded wait, and the server was asked far fewer than 10,000 times.
TEST(ConsoleRules, BusqueryWithItsReaderGoneEndsAndAsksNoMore) {
  CanServerPortClaim claim;
  ASSERT_TRUE(claim.held()) << "port 5524 stayed claimed";
  const int lines = 10000;
  const std::string typed = typed_lines(lines);
  for (const BrokenPipe broken_pipe : both_dispositions) {
    SCOPED_TRACE(name_of(broken_pipe));
    const auto server = answering_can_server();
    ChildProcess busquery(program_path("busquery"), {"127.0.0.1"}, {}, paged(broken_pipe));
    ASSERT_TRUE(busquery.started());
    // The lines fill the input pipe many times over: they are typed while the test reads, until
    // busquery ends (or is killed).
    auto typing = std::async(std::launch::async, [&] { return busquery.write_stdin(typed); });
    const bool answered = busquery.wait_for_count(server_answer, 3, program_start_limit_ms);
    busquery.leave_output();
    const std::optional<int> exit_code = exit_or_kill(busquery);
    typing.get();
    ASSERT_TRUE(answered) << busquery.output();
    const std::size_t asked = server->requests().size();
    if (broken_pipe == BrokenPipe::default_action) {
      EXPECT_EQ(exit_code, std::optional<int>(ended_by_sigpipe)) << busquery.errors();
    } else {
      EXPECT_EQ(exit_code, std::optional<int>(1)) << busquery.errors();
      EXPECT_EQ(busquery.errors(), "busquery: standard output: Broken pipe\n");
    }
    // What the pipe and the program's queue hold at the most, some 1,700 answers, and then
    // not one more.
    EXPECT_LT(asked, 2000u) << "of " << lines << " lines";
    std::printf("busquery, %s: %zu of %d lines asked\n", name_of(broken_pipe), asked, lines);
  }
}

// busquery waiting for its next typed line, its input left open, when its reader goes: the
// reader's going ends it too, without anything more printed.
TEST(ConsoleRules, BusqueryWithItsInputLeftOpenEndsWhenItsReaderGoes) {
  CanServerPortClaim claim;
  ASSERT_TRUE(claim.held()) << "port 5524 stayed claimed";
  for (const BrokenPipe broken_pipe : both_dispositions) {
    SCOPED_TRACE(name_of(broken_pipe));
    const auto server = answering_can_server();
    ChildProcess busquery(program_path("busquery"), {"127.0.0.1"}, {}, paged(broken_pipe));
    ASSERT_TRUE(busquery.started());
    ASSERT_TRUE(busquery.write_stdin(typed_lines(3)));
    // The three answers and the prompt for the fourth line.
    ASSERT_TRUE(busquery.wait_for_count(server_answer, 3, program_start_limit_ms))
        << busquery.output();
    ASSERT_TRUE(busquery.wait_for_count(">> ", 4, program_start_limit_ms)) << busquery.output();
    busquery.leave_output();
    const std::optional<int> exit_code = exit_or_kill(busquery);
    if (broken_pipe == BrokenPipe::default_action) {
      EXPECT_EQ(exit_code, std::optional<int>(ended_by_sigpipe)) << busquery.errors();
    } else {
      EXPECT_EQ(exit_code, std::optional<int>(1)) << busquery.errors();
      EXPECT_EQ(busquery.errors(), "busquery: standard output: Broken pipe\n");
    }
    EXPECT_EQ(server->requests().size(), 3u);
    busquery.close_stdin();
  }
}

// frameferry printing the bus in place of ComfortSoft's port, its reader gone while the bus
// goes on sending: it ends within a bounded wait.
TEST(ConsoleRules, FrameferryStdoutWithItsReaderGoneEnds) {
  for (const BrokenPipe broken_pipe : both_dispositions) {
    SCOPED_TRACE(name_of(broken_pipe));
    PtyPair can_line;
    ASSERT_TRUE(can_line.ok());
    SlcanAdapterStandin adapter(can_line);
    ChildProcess frameferry(program_path("frameferry"), {"COM3", "stdout"},
                            {{"COM3", can_line.slave_path()}}, paged(broken_pipe));
    ASSERT_TRUE(frameferry.started());
    ASSERT_TRUE(adapter.refuse_frame_lines(10, program_start_limit_ms)) << frameferry.errors();
    const std::string dumped = " 180 00 [7] d2 00 fa 00 0c 00 d7 ";
    ASSERT_TRUE(eventually(
        [&] {
          adapter.reply(bus_answer_line);
          return frameferry.wait_for_output(dumped, 100);
        },
        std::chrono::milliseconds(program_start_limit_ms), 0ms))
        << frameferry.output();
    frameferry.leave_output();
    // A frame every 2 ms, as a busy bus sends them, until frameferry ends.
    const std::optional<int> exit_code =
        exit_meanwhile(frameferry, [&] { adapter.reply(bus_answer_line); });
    if (broken_pipe == BrokenPipe::default_action) {
      EXPECT_EQ(exit_code, std::optional<int>(ended_by_sigpipe)) << frameferry.errors();
    } else {
      EXPECT_EQ(exit_code, std::optional<int>(255)) << frameferry.errors();
      EXPECT_NE(frameferry.errors().find("frameferry: standard output: Broken pipe\n"),
                std::string::npos)
          << frameferry.errors();
    }
  }
}

// A program that serves a line, with the test on the other side of that line: its command
// line and environment, how the test brings it to serving after its start, and one request
// answered (with the lines it prints for it).
class ServedLine {
 public:
  virtual ~ServedLine() = default;
  virtual const char* program() const = 0;
  virtual std::vector<std::string> arguments() const = 0;
  virtual Environment environment() const = 0;
  virtual bool bring_to_serving() = 0;
  virtual bool serve_once() = 0;
};

// busmimic with trace, the SLCAN host played on its line: each read prints three lines.
class BusmimicLine : public ServedLine {
 public:
  const char* program() const override { return "busmimic"; }
  std::vector<std::string> arguments() const override { return {"COM7", "trace"}; }
  Environment environment() const override { return {{"COM7", line_.slave_path()}}; }
  bool bring_to_serving() override { return line_.ok() && wait_until_busmimic_answers(line_); }
  bool serve_once() override {
    const std::string request = "t68073100fa000c0000\r";
    const std::string answer = "t1807D200FA000C00D7\r";
    if (!line_.write(request)) return false;
    const std::vector<std::uint8_t> reply = line_.read_exactly(answer.size(), 2000);
    return std::string(reply.begin(), reply.end()) == answer;
  }

 private:
  PtyPair line_;
};

// quendel_dos with ComfortSoft on its line: each read prints its decoded line.
class QuendelDosLine : public ServedLine {
 public:
  const char* program() const override { return "quendel_dos"; }
  std::vector<std::string> arguments() const override { return {"COM7"}; }
  Environment environment() const override { return {{"COM7", line_.slave_path()}}; }
  bool bring_to_serving() override {
    return line_.ok() && comfortsoft_.send_until_answered(read_, answer_, 100);
  }
  bool serve_once() override { return comfortsoft_.exchange(read_) == answer_; }

 private:
  PtyPair line_;
  ComfortSoftStandin comfortsoft_{line_, true};
  const CsTelegram read_ = cs_read_telegram(0x180, 0x000c);
  const CsTelegram answer_ = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
};

// frameferry relaying with trace between an SLCAN adapter and ComfortSoft: each bus frame is
// relayed to ComfortSoft and printed.
class FrameferryLines : public ServedLine {
 public:
  const char* program() const override { return "frameferry"; }
  std::vector<std::string> arguments() const override { return {"COM3", "COM4", "trace"}; }
  Environment environment() const override {
    return {{"COM3", can_line_.slave_path()}, {"COM4", comfortsoft_line_.slave_path()}};
  }
  bool bring_to_serving() override {
    return can_line_.ok() && comfortsoft_line_.ok() &&
           bring_frameferry_to_relaying(adapter_, comfortsoft_);
  }
  bool serve_once() override {
    if (!adapter_.reply(bus_answer_line)) return false;
    return comfortsoft_.read_answer(2000) == relayed_bus_answer();
  }

 private:
  PtyPair can_line_;
  PtyPair comfortsoft_line_;
  SlcanAdapterStandin adapter_{can_line_};
  ComfortSoftStandin comfortsoft_{comfortsoft_line_, false};
};

std::vector<std::function<std::unique_ptr<ServedLine>()>> serving_programs() {
  return {[] { return std::make_unique<BusmimicLine>(); },
          [] { return std::make_unique<QuendelDosLine>(); },
          [] { return std::make_unique<FrameferryLines>(); }};
}

// The serving programs with SIGPIPE ignored, as a shell's `trap "" PIPE` leaves it: their
// reader gone, they answer on as before, and a stop ends them in order.
TEST(ConsoleRules, ServingProgramsServeOnAfterTheirReaderLeftWithSigpipeIgnored) {
  for (const auto& make : serving_programs()) {
    const std::unique_ptr<ServedLine> line = make();
    SCOPED_TRACE(line->program());
    ChildProcess program(program_path(line->program()), line->arguments(), line->environment(),
                         paged(BrokenPipe::ignored));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(line->bring_to_serving()) << program.errors();
    ASSERT_TRUE(line->serve_once());
    ASSERT_TRUE(program.wait_for_output("\n", program_start_limit_ms));
    program.leave_output();
    // Time for the program to see its reader gone, by a print or while idle.
    std::this_thread::sleep_for(200ms);
    const int requests = 50;
    int served = 0;
    while (served < requests && line->serve_once()) ++served;
    EXPECT_EQ(served, requests) << program.errors();
    EXPECT_FALSE(program.wait_exit(0)) << program.errors();
    program.signal(SIGTERM);
    EXPECT_EQ(exit_or_kill(program), std::optional<int>(0)) << program.errors();
  }
}

// The same at SIGPIPE's default action: the reader gone ends each serving program by SIGPIPE,
// as it always did, within a bounded wait, whether it prints or idles.
TEST(ConsoleRules, ServingProgramsEndBySigpipeAtItsDefaultActionOnceTheirReaderLeft) {
  for (const auto& make : serving_programs()) {
    const std::unique_ptr<ServedLine> line = make();
    SCOPED_TRACE(line->program());
    ChildProcess program(program_path(line->program()), line->arguments(), line->environment(),
                         paged(BrokenPipe::default_action));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(line->bring_to_serving()) << program.errors();
    ASSERT_TRUE(line->serve_once());
    ASSERT_TRUE(program.wait_for_output("\n", program_start_limit_ms));
    program.leave_output();
    const std::optional<int> exit_code = exit_meanwhile(program, [&] { line->serve_once(); });
    EXPECT_EQ(exit_code, std::optional<int>(ended_by_sigpipe)) << program.errors();
  }
}

// Processor time of process `pid` so far, user and system, in seconds; -1 once it is gone.
double processor_seconds(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat_file, text);
  // The fields after the command's name in parentheses: the state is the third field,
  // utime and stime the 14th and 15th.
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream fields(text.substr(name_end + 2));
  std::string field;
  for (int skipped = 3; skipped < 14; ++skipped) fields >> field;
  unsigned long long user = 0;
  unsigned long long system = 0;
  fields >> user >> system;
  if (!fields) return -1;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// busquery at the end of its input with a held terminal: its 300 answers, some 15 kB, fit
// the program's queue, so it is at its end and waits there for the console. The wait costs
// next to no processor time, and one stop ends it.
TEST(ConsoleRules, BusqueryAtItsEndWithAHeldConsoleWaitsWithoutSpinningUntilAStop) {
  CanServerPortClaim claim;
  ASSERT_TRUE(claim.held()) << "port 5524 stayed claimed";
  const int lines = 300;
  for (const int stop : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop == SIGTERM ? "SIGTERM" : "SIGINT");
    const auto server = answering_can_server();
    ChildProcess busquery(program_path("busquery"), {"127.0.0.1"}, {}, Console::held_terminal);
    ASSERT_TRUE(busquery.started());
    ASSERT_TRUE(busquery.write_stdin(typed_lines(lines)));
    busquery.close_stdin();
    ASSERT_TRUE(server->WaitForServed(lines, std::chrono::milliseconds(program_end_limit_ms)));
    // From the last answer to the end takes a moment.
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(busquery.wait_exit(0)) << "busquery did not wait for its console";
    const double before = processor_seconds(busquery.pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    const double used = processor_seconds(busquery.pid()) - before;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_GE(before, 0);
    EXPECT_LT(used / seconds, 0.05) << used << " s of processor time in " << seconds << " s";
    std::printf("busquery at its end, held terminal: %.1f %% of a core\n", 100 * used / seconds);
    busquery.signal(stop);
    EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), std::optional<int>(0));
  }
}

// One of the serving programs at rest on a console of one kind: read (a terminal that the test
// reads), not read (a pipe of one page, standard error apart) or held (a terminal held with
// Ctrl+S).
class RestingProgram {
 public:
  enum class Kind { read, pipe_not_read, held_terminal };
  static constexpr int pipe_capacity = 4096;

  RestingProgram(std::unique_ptr<ServedLine> line, Kind kind)
      : line_(std::move(line)), kind_(kind) {
    ChildProcess::Options options{.console = Console::held_terminal};
    if (kind == Kind::read) options.console = Console::read;
    if (kind == Kind::pipe_not_read) {
      options = paged(BrokenPipe::default_action);
      options.output_capacity = pipe_capacity;
    }
    child_ = std::make_unique<ChildProcess>(program_path(line_->program()), line_->arguments(),
                                            line_->environment(), options);
  }

  const char* kind_name() const {
    const char* kinds[] = {"read", "pipe not read", "held terminal"};
    return kinds[static_cast<int>(kind_)];
  }
  std::string name() const { return std::string(line_->program()) + ", " + kind_name(); }
  const char* program() const { return line_->program(); }
  Kind kind() const { return kind_; }
  ServedLine& line() { return *line_; }
  pid_t pid() const { return child_->pid(); }
  bool running() { return !child_->wait_exit(0); }

  // Read: the console got more than the pipe not read holds, so that the same requests leave
  // lines waiting in the program on a held console. Held: nothing more arrives at the far
  // end for 200 ms (look every few milliseconds).
  bool printed_and_held() {
    switch (kind_) {
      case Kind::read:
        return child_->output().size() > pipe_capacity + 1024;
      case Kind::pipe_not_read:
        // A pipe's page takes a write only where the write fits whole, so a full pipe holds
        // somewhat less than its capacity.
        return child_->console_held() && child_->output_waiting() > 0;
      case Kind::held_terminal:
        return child_->console_held();
    }
    return false;
  }

  unsigned long long switches_before = 0;
  std::chrono::steady_clock::time_point since;
  double per_second = 0;

 private:
  std::unique_ptr<ServedLine> line_;
  Kind kind_;
  std::unique_ptr<ChildProcess> child_;
};

// Each serving program, started with a console that is read, a pipe that is not read and a
// held terminal, serves enough requests to print more than that pipe holds, so that on the
// held consoles lines wait; then all rest together for 5 s. The wake-ups of all threads of
// each with a held console exceed those with a console that is read by at most one a second
// (the writer's look whether the console takes output again), and a few for the phase.
TEST(ConsoleRules, AHeldConsoleCostsAtMostOneWakeUpASecondAtRest) {
  using Kind = RestingProgram::Kind;
  const auto makers = serving_programs();
  // Each prints some 6 kB at the least: busmimic 130 bytes a request, quendel_dos 41 (at one
  // read in 50 ms), frameferry 70 a frame.
  const int requests[] = {300, 150, 400};
  const Kind kinds[] = {Kind::read, Kind::pipe_not_read, Kind::held_terminal};
  std::vector<std::unique_ptr<RestingProgram>> programs;
  for (std::size_t program = 0; program < makers.size(); ++program) {
    for (const Kind kind : kinds)
      programs.push_back(std::make_unique<RestingProgram>(makers[program](), kind));
  }
  // All serve at once: quendel_dos takes some 8 s for its reads.
  std::vector<std::future<int>> serving;
  for (std::size_t at = 0; at < programs.size(); ++at) {
    RestingProgram& one = *programs[at];
    const int count = requests[at / 3];
    serving.push_back(std::async(std::launch::async, [&one, count] {
      if (!one.line().bring_to_serving()) return -1;
      int served = 0;
      while (served < count && one.line().serve_once()) ++served;
      return served;
    }));
  }
  for (std::size_t at = 0; at < programs.size(); ++at) {
    EXPECT_EQ(serving[at].get(), requests[at / 3]) << programs[at]->name();
  }
  for (const auto& one : programs) {
    ASSERT_TRUE(eventually([&] { return one->printed_and_held(); },
                           std::chrono::milliseconds(program_end_limit_ms), 5ms))
        << one->name();
  }
  // The writer's look at a held terminal that said it had room backs off to one a second
  // within 2 s.
  std::this_thread::sleep_for(2500ms);
  for (const auto& one : programs) {
    one->switches_before = voluntary_switches(one->pid());
    one->since = std::chrono::steady_clock::now();
  }
  std::this_thread::sleep_for(5s);
  for (const auto& one : programs) {
    const unsigned long long switches = voluntary_switches(one->pid());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - one->since).count();
    one->per_second = static_cast<double>(switches - one->switches_before) / seconds;
    EXPECT_TRUE(one->running()) << one->name();
  }
  for (std::size_t at = 0; at < programs.size(); at += 3) {
    const RestingProgram& read = *programs[at];
    std::printf("%s at rest, wake-ups a second: read %.1f, %s %.1f, %s %.1f\n", read.program(),
                read.per_second, programs[at + 1]->kind_name(), programs[at + 1]->per_second,
                programs[at + 2]->kind_name(), programs[at + 2]->per_second);
    for (std::size_t held = at + 1; held < at + 3; ++held) {
      EXPECT_LE(programs[held]->per_second, read.per_second + 1.0 + 4.0 / 5.0)
          << programs[held]->name() << ", read: " << read.per_second;
    }
  }
}

}  // namespace
