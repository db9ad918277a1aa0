// The programs that serve a line, while their console takes nothing (a terminal held with
// Ctrl+S, a pipe that is not read) beside a console that is read: how many of a run of reads at
// the line's pace are answered, and how soon after the read's last byte. Before the run, reads
// as fast as the program answers them print more than the console and the program's own queue
// hold, so that a held console is already leaving lines out when the run begins.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/console_run_counters.h"
#include "tests/support/frameferry_relaying.h"
#include "bench/support/paced_comfortsoft.h"
#include "bench/support/quendel_dos_on_line.h"
#include "tests/support/busmimic_process.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using Console = ChildProcess::Console;

// An SLCAN host's USB adapter hands lines over in chunks about 16 ms apart.
constexpr std::chrono::milliseconds usb_chunk_gap{16};
// A read not answered within this counts as unanswered.
constexpr int answer_limit_ms = 1000;
constexpr int paced_reads = 60;

const Console consoles[] = {Console::read, Console::held_terminal, Console::held_pipe};
const char* const console_names[] = {"console read", "held terminal", "pipe not read"};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A program serving its line on a console. A read gives its answer time in milliseconds from
// its last byte, or nothing when no right answer came within answer_limit_ms.
class ServedLine {
 public:
  virtual ~ServedLine() = default;
  virtual bool serving() const = 0;
  virtual ChildProcess& program() = 0;
  // One read handed over at once, as fast as the program answers: what fills the console.
  virtual bool quick_read() = 0;
  // One read at the line's pace.
  virtual std::optional<double> paced_read() = 0;
  // How many quick reads print more than the console and the program's queue hold.
  virtual int filling_reads() const = 0;
};

// quendel_dos on the built-in table: an echo of each byte, then the answer after the simulated
// device's 50 ms. A telegram with a wrong sum prints an "invalid" line and is refused at once.
class QuendelDosLine final : public ServedLine {
 public:
  explicit QuendelDosLine(Console console) : bridge_(console) {}

  bool serving() const override { return bridge_.serving(); }
  ChildProcess& program() override { return bridge_.program(); }
  bool quick_read() override { return refused_at_once(bridge_.comfortsoft(), answer_limit_ms); }
  std::optional<double> paced_read() override {
    return paced_read_through_bridge(bridge_.line(), answer_limit_ms);
  }
  int filling_reads() const override { return 6000; }

 private:
  QuendelDosOnLine bridge_;
};

// busmimic COM7 trace: a read of AUSSENTEMP from ComfortSoft's id answered from the built-in
// table; each prints three lines (the frame received, its value, the answer).
class BusmimicLine final : public ServedLine {
 public:
  explicit BusmimicLine(Console console)
      : program_(program_path("busmimic"), {"COM7", "trace"}, {{"COM7", line_.slave_path()}},
                 console),
        serving_(wait_until_busmimic_answers(line_)) {}

  bool serving() const override { return serving_; }
  ChildProcess& program() override { return program_; }
  bool quick_read() override { return exchange().has_value(); }
  std::optional<double> paced_read() override {
    const Clock::time_point next = Clock::now() + usb_chunk_gap;
    const std::optional<double> ms = exchange();
    std::this_thread::sleep_until(next);
    return ms;
  }
  int filling_reads() const override { return 1500; }

 private:
  static constexpr const char* request = "t68073100fa000c0000\r";

  std::optional<double> exchange() {
    const Clock::time_point sent = Clock::now();
    if (!line_.write(request)) return std::nullopt;
    const std::vector<std::uint8_t> came =
        line_.read_exactly(bus_answer_line.size(), answer_limit_ms);
    const double ms = ms_since(sent);
    if (std::string(came.begin(), came.end()) != bus_answer_line) return std::nullopt;
    return ms;
  }

  PtyPair line_;
  ChildProcess program_;
  bool serving_;
};

// frameferry COM3 COM4 trace: ComfortSoft's read goes onto the bus, where the adapter's
// stand-in acknowledges it and the heat pump's answer comes back at once; frameferry relays
// that to ComfortSoft. Each prints the frame sent and the frames received.
class FrameferryLine final : public ServedLine {
 public:
  explicit FrameferryLine(Console console) : relay_(console, true) {}

  bool serving() const override { return relay_.relaying(); }
  ChildProcess& program() override { return relay_.program(); }
  bool quick_read() override {
    return relay_.comfortsoft().send(cs_read_telegram(0x180, 0x000c)) && answered();
  }
  std::optional<double> paced_read() override {
    const std::optional<Clock::time_point> sent =
        send_at_line_pace(relay_.comfortsoft_line(), cs_read_telegram(0x180, 0x000c));
    if (!sent || !answered()) return std::nullopt;
    return ms_since(*sent);
  }
  int filling_reads() const override { return 2000; }

 private:
  // The read's frame on the bus is acknowledged and answered. ComfortSoft gets both as bus
  // frames: first its own read, which the acknowledgement puts into the ring, then the answer.
  bool answered() {
    const std::string frame = relay_.adapter().read_line(answer_limit_ms);
    if (frame.empty() || frame[0] != 't') return false;
    relay_.adapter().reply("z\r" + bus_answer_line);
    for (int telegram = 0; telegram < 2; ++telegram) {
      if (relay_.comfortsoft().read_answer(answer_limit_ms) == relayed_bus_answer()) return true;
    }
    return false;
  }

  FrameferryRelaying relay_;
};

std::unique_ptr<ServedLine> start_program(int program, Console console) {
  if (program == 0) return std::make_unique<QuendelDosLine>(console);
  if (program == 1) return std::make_unique<BusmimicLine>(console);
  return std::make_unique<FrameferryLine>(console);
}
const char* const program_names[] = {"quendel_dos", "busmimic COM7 trace",
                                     "frameferry COM3 COM4 trace"};

// Range 0: the program (quendel_dos, busmimic, frameferry); range 1: its console (read, held
// terminal, pipe not read). Counters: reads answered of paced_reads, their answer times, and
// the console's lines printed while it was read (kB), which the filling reads gave, and the
// lines a held console was told were left out once it took output again.
void BM_ReadsAnsweredWhileConsoleHeld(benchmark::State& state) {
  const int program_index = static_cast<int>(state.range(0));
  const int console_index = static_cast<int>(state.range(1));
  state.SetLabel(std::string(program_names[program_index]) + ", " + console_names[console_index]);
  for (auto _ : state) {
    const std::unique_ptr<ServedLine> served =
        start_program(program_index, consoles[console_index]);
    if (!served->serving()) {
      state.SkipWithError("the program did not serve its line");
      return;
    }
    int filled = 0;
    for (int read = 0; read < served->filling_reads(); ++read) filled += served->quick_read();
    const double printed_kB = static_cast<double>(served->program().output().size()) / 1024;

    std::vector<double> latencies_us;
    const Clock::time_point start = Clock::now();
    for (int read = 0; read < paced_reads; ++read) {
      const std::optional<double> ms = served->paced_read();
      if (ms) latencies_us.push_back(*ms * 1000);
    }
    state.SetIterationTime(ms_since(start) / 1000);
    state.counters["filling_answered"] = filled;
    state.counters["printed_kB"] = printed_kB;
    report_console_run(state, paced_reads, latencies_us, served->program());
  }
}
BENCHMARK(BM_ReadsAnsweredWhileConsoleHeld)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
