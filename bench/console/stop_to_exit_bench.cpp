// The console programs stopped while their peer or their console never reads: the time from
// SIGTERM to the end of the process, with the program held in a write that a full line or a
// full console keeps waiting (a console holds only busquery and frameferry's printing; the
// programs that serve a line are stopped while they serve and leave console lines out) or in a
// wait for an answer that never comes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/frameferry_relaying.h"
#include "bench/support/latency_counters.h"
#include "bench/support/quendel_dos_on_line.h"
#include "tests/support/busmimic_process.h"
#include "tests/support/can_server_port.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pty_pair.h"
#include "tests/support/slcan_adapter_standin.h"
#include "tests/support/version_flood.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int stops = 10;
constexpr int setup_limit_ms = 10000;

// Bytes that wait to be read on `fd`.
int bytes_waiting(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

// Waits until `ready` holds, looking every `step`; false after setup_limit_ms.
template <class Ready>
bool wait_until(Ready ready, std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(setup_limit_ms);
  while (!ready()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

// More console lines than the console and a program's queue for it hold, at some 60 characters
// a line.
constexpr int lines_past_console = 3000;

// A frame line of 20 characters takes some 1.7 ms at the SLCAN line's 115200 baud.
constexpr std::chrono::milliseconds slcan_line_pace{2};

// The program's input on `line` holds what it has not taken: full once it takes less than the
// peer brings, as a program held in a write does.
bool input_full(PtyPair& line) { return line.wait_slave_queued(4000, setup_limit_ms); }

// Fills the line toward the master with `answer` again and again until it takes no more, as
// a host that has not read for minutes leaves it: the program's next answer waits for room.
bool fill_toward_master(const PtyPair& line, const std::string& answer) {
  const int slave = open(line.slave_path().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
  if (slave < 0) return false;
  // The line frees a little room now and then as it moves what it holds: full is when it
  // took nothing for 100 ms.
  bool full = false;
  for (auto last_taken = Clock::now(); !full;) {
    if (write(slave, answer.data(), answer.size()) > 0) {
      last_taken = Clock::now();
    } else if (errno != EAGAIN) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      full = Clock::now() - last_taken >= std::chrono::milliseconds(100);
    }
  }
  close(slave);
  return full;
}

// SIGTERM to `program`, then the milliseconds until it ended (the moment its process
// became a zombie, seen through a process descriptor), or nothing when it did not end
// within five seconds. The process is reaped afterwards.
std::optional<double> time_stop(ChildProcess& program) {
  const int process = static_cast<int>(syscall(SYS_pidfd_open, program.pid(), 0));
  if (process < 0) return std::nullopt;
  const Clock::time_point start = Clock::now();
  program.signal(SIGTERM);
  pollfd end{process, POLLIN, 0};
  const bool ended = poll(&end, 1, 5000) == 1;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  close(process);
  program.wait_exit(1000);
  if (!ended) return std::nullopt;
  return ms;
}

// quendel_dos echoing a ComfortSoft that keeps sending identification telegrams (32 a
// millisecond, as fast as the line takes them) and never reads: the echoes fill the line
// and the bridge waits for room to write.
std::optional<double> stop_quendel_dos() {
  QuendelDosOnLine bridge;
  if (!bridge.serving()) return std::nullopt;
  std::string telegrams;
  const CsTelegram identification = cs_identification_telegram();
  for (int copy = 0; copy < 32; ++copy)
    telegrams.append(identification.begin(), identification.end());
  LineFlood comfortsoft(bridge.line(), telegrams);
  if (!input_full(bridge.line())) return std::nullopt;
  return time_stop(bridge.program());
}

// busmimic answering a host that keeps asking for the version and never reads the answers:
// the line holds earlier answers up to its limit, so each new one waits for room.
std::optional<double> stop_busmimic() {
  PtyPair line;
  BusmimicProcess busmimic("COM7", line.slave_path());
  if (!line.ok() || !busmimic.wait_ready()) return std::nullopt;
  if (!fill_toward_master(line, "V1324\r")) return std::nullopt;
  VersionFlood host(line);
  if (!input_full(line)) return std::nullopt;
  return time_stop(busmimic);
}

// frameferry at start, querying the telegram device on its CAN side for its device code:
// the request went out and is never read, no answer comes.
std::optional<double> stop_frameferry() {
  PtyPair can_line;
  PtyPair comfortsoft;
  ChildProcess frameferry(program_path("frameferry"), {"COM3", "COM7", "cs_com"},
                          {{"COM3", can_line.slave_path()}, {"COM7", comfortsoft.slave_path()}});
  if (!can_line.ok() || !comfortsoft.ok()) return std::nullopt;
  if (!wait_until([&] { return bytes_waiting(can_line.master_fd()) >= 12; })) return std::nullopt;
  return time_stop(frameferry);
}

// busquery with a typed line sent to a CAN server that accepts the connection and neither
// reads nor answers: busquery waits for the answer.
std::optional<double> stop_busquery() {
  LoopbackServer server({LoopbackServer::Step()
                             .Read(LoopbackServer::Request::none)
                             .Pause(std::chrono::milliseconds(setup_limit_ms))},
                        false, CanServerPortClaim::port);
  ChildProcess busquery(program_path("busquery"), {"127.0.0.1"});
  busquery.write_stdin("0d 00 0d 01 00 0b 00 00 00 00\n");
  if (!busquery.wait_for_output("connected\n", setup_limit_ms)) return std::nullopt;
  // The line is a few bytes: it is in the socket's buffer at once, then busquery waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return time_stop(busquery);
}

// busmimic with trace, serving a host that asks for a value and reads each answer (three lines
// each), its console never read: the console took nothing since it filled and busmimic leaves out
// the lines that do not fit. A console no longer holds a program that serves a line; the stop finds
// it serving.
std::optional<double> stop_busmimic_unread_console() {
  PtyPair line;
  ChildProcess busmimic(program_path("busmimic"), {"COM7", "trace"}, {{"COM7", line.slave_path()}},
                        ChildProcess::Console::unread);
  if (!line.ok()) return std::nullopt;
  const std::string request = "t68073100fa000c0000\r";
  const std::string answer = "t1807D200FA000C00D7\r";
  int answered = 0;
  const bool leaving_out = wait_until([&] {
    line.write(request);
    const std::vector<std::uint8_t> came = line.read_exactly(answer.size(), 1000);
    if (std::string(came.begin(), came.end()) == answer) ++answered;
    return answered >= lines_past_console / 3 && busmimic.console_held();
  });
  if (!leaving_out) return std::nullopt;
  return time_stop(busmimic);
}

// frameferry with trace, relaying a busy bus (a frame every 2 ms, printed in two lines) to a
// ComfortSoft that takes each, its console never read: it leaves out the lines that do not fit, and
// the stop finds it relaying.
std::optional<double> stop_frameferry_trace_unread_console() {
  FrameferryRelaying frameferry(ChildProcess::Console::unread, true);
  if (!frameferry.relaying()) return std::nullopt;
  int relayed = 0;
  const bool leaving_out = wait_until(
      [&] {
        frameferry.adapter().reply(bus_answer_line);
        if (frameferry.comfortsoft().read_answer(1000) == relayed_bus_answer()) ++relayed;
        return relayed >= lines_past_console / 2 && frameferry.program().console_held();
      },
      slcan_line_pace);
  if (!leaving_out) return std::nullopt;
  return time_stop(frameferry.program());
}

// frameferry printing an SLCAN adapter's bus frames ("stdout"), one at the line's pace, its
// console never read: the frames' lines fill it and the relay is held in the next one.
std::optional<double> stop_frameferry_unread_console() {
  PtyPair can_line;
  SlcanAdapterStandin adapter(can_line);
  ChildProcess frameferry(program_path("frameferry"), {"COM3", "stdout"},
                          {{"COM3", can_line.slave_path()}}, ChildProcess::Console::unread);
  if (!can_line.ok() || !adapter.refuse_frame_lines(10)) return std::nullopt;
  const std::string frame = "t1807D200FA000C00D7\r";
  const bool held = wait_until(
      [&] {
        adapter.reply(frame);
        return frameferry.console_held();
      },
      slcan_line_pace);
  if (!held) return std::nullopt;
  return time_stop(frameferry);
}

// busquery given 1500 lines at once, each answered by the CAN server, its console never
// read: prompts, "connected" lines and answers fill it and the dialogue is held in the next.
std::optional<double> stop_busquery_unread_console() {
  const std::string telegram = "0d 00 0d 01 00 0b 00 00 00 00";
  LoopbackServer server(
      {LoopbackServer::Step().Read(LoopbackServer::Request::none).Send(telegram + " 00 26\n")},
      true, CanServerPortClaim::port);
  ChildProcess busquery(program_path("busquery"), {"127.0.0.1"}, {}, ChildProcess::Console::unread);
  std::string typed;
  for (int line = 0; line < 1500; ++line) typed += telegram + "\n";
  if (!busquery.write_stdin(typed)) return std::nullopt;
  if (!wait_until([&] { return busquery.console_held(); })) return std::nullopt;
  return time_stop(busquery);
}

struct StoppedProgram {
  const char* name;
  std::optional<double> (*stop)();
  bool serves_can_server_port;
};
const StoppedProgram programs[] = {
    {"quendel_dos", stop_quendel_dos, false},
    {"busmimic", stop_busmimic, false},
    {"frameferry", stop_frameferry, false},
    {"busquery", stop_busquery, true},
    {"busmimic, console unread", stop_busmimic_unread_console, false},
    {"frameferry, console unread", stop_frameferry_unread_console, false},
    {"busquery, console unread", stop_busquery_unread_console, true},
    {"frameferry trace, console unread", stop_frameferry_trace_unread_console, false}};

void BM_StopToExit(benchmark::State& state) {
  const StoppedProgram& program = programs[state.range(0)];
  state.SetLabel(program.name);
  // The CAN server's fixed port, claimed before any thread of this benchmark starts.
  std::optional<CanServerPortClaim> claim;
  if (program.serves_can_server_port) {
    claim.emplace();
    if (!claim->held()) {
      state.SkipWithError("the CAN server's port stayed claimed");
      return;
    }
  }
  std::vector<double> latencies_us;
  for (auto _ : state) {
    const std::optional<double> ms = program.stop();
    if (!ms) {
      state.SkipWithError("the program did not reach its wait, or did not end");
      return;
    }
    state.SetIterationTime(*ms / 1000);
    latencies_us.push_back(*ms * 1000);
  }
  report_median_and_max(state, latencies_us);
}
BENCHMARK(BM_StopToExit)
    ->DenseRange(0, 7)
    ->Iterations(stops)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
