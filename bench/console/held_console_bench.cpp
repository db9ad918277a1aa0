// The programs that serve a line, while their console takes nothing (a terminal held with
// Ctrl+S, a pipe that is not read) beside a console that is read: how many of a run of reads at
// the line's pace are answered, and how soon after the read's last byte. Before the run, reads
// as fast as the program answers them print more than the console and the program's own queue
// hold, so that a held console is already leaving lines out when the run begins.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/console_run_counters.h"
#include "bench/support/served_line.h"
#include "tests/support/child_process.h"

namespace {

using Console = ChildProcess::Console;

constexpr int paced_reads = 60;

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
  const Console console = console_kinds[state.range(1)];
  state.SetLabel(std::string(program_names[program_index]) + ", " + console_name(console));
  for (auto _ : state) {
    const std::unique_ptr<ServedLine> served = start_program(program_index, console);
    if (!served->serving()) {
      state.SkipWithError("the program did not serve its line");
      return;
    }
    const int filled = served->fill_console();
    const double printed_kB = static_cast<double>(served->program().output().size()) / 1024;

    std::vector<double> latencies_us;
    const served_line::Clock::time_point start = served_line::Clock::now();
    for (int read = 0; read < paced_reads; ++read) {
      const std::optional<double> ms = served->paced_read();
      if (ms) latencies_us.push_back(*ms * 1000);
    }
    state.SetIterationTime(served_line::ms_since(start) / 1000);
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
