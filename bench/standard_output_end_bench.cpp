// The end of a program's standard output on a pipe: a stream that drops lines
// (open_standard_output_stream), 80 kB of lines printed at once, then fclose, which ends the
// stream as the program's end does. The pipe's reader starts at once, or late: what it
// receives of the lines printed, and how many it is told were left out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/standard_output.h"
#include "tests/support/text_lines.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int lines_printed = 1024;

// Line `number`, 48 to 112 bytes with its line end (80 on average), as trace lines vary.
std::string printed_line(int number) {
  char head[16];
  std::snprintf(head, sizeof head, "%05d ", number);
  std::string line = head;
  const std::size_t length = 48 + static_cast<std::size_t>(number * 29 % 65);
  while (line.size() + 1 < length) line += "t1807D200FA000C00D7 "[line.size() % 20];
  line += '\n';
  return line;
}

// Whether `line` (without its line end) is one of the lines printed, whole.
bool is_printed_line(const std::string& line) {
  const auto number = text_lines::number_between(line.substr(0, 6), "", " ");
  return number && *number < lines_printed && printed_line(static_cast<int>(*number)) == line + '\n';
}

// Reads `fd` until its end; the bytes.
std::string read_to_end(int fd) {
  std::string got;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      got.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return got;
  }
}

// Range 0: the reader's delay in milliseconds from the first line printed (0: it waits in its
// read from the start). Counters, the mean of the runs: lines printed and their kB, lines received whole,
// lines the count lines said were left out, lines neither received nor counted, lines of any
// other form (cut or joined), the time fclose took; and the runs in which every line printed
// was received or counted, and those in which any line was not received.
void BM_StandardOutputEndIntoPipe(benchmark::State& state) {
  const auto reader_delay = std::chrono::milliseconds(state.range(0));
  std::string all_lines;
  for (int number = 0; number < lines_printed; ++number) all_lines += printed_line(number);
  double received = 0, counted = 0, unaccounted = 0, stray = 0, fclose_ms = 0;
  int accounted_runs = 0, runs_leaving_out = 0;
  int pipe_bytes = 0;
  for (auto _ : state) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    pipe_bytes = ::fcntl(ends[1], F_GETPIPE_SZ);
    std::FILE* stream = open_standard_output_stream(ends[1], WhenConsoleHeld::drop_lines);
    if (stream == nullptr) {
      state.SkipWithError("no stream over the pipe");
      return;
    }
    // A prompt reader waits in its read before the first line is printed.
    std::string got;
    std::atomic<bool> reading{false};
    Clock::time_point start = Clock::now();
    std::thread reader([&] {
      if (reader_delay.count() > 0) std::this_thread::sleep_until(start + reader_delay);
      reading = true;
      got = read_to_end(ends[0]);
    });
    if (reader_delay.count() == 0) {
      while (!reading) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int number = 0; number < lines_printed; ++number)
      std::fputs(printed_line(number).c_str(), stream);
    const Clock::time_point end_start = Clock::now();
    std::fclose(stream);
    const double this_fclose_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - end_start).count();
    ::close(ends[1]);  // the stream's own description is closed: the reader sees the end
    reader.join();
    ::close(ends[0]);

    int this_received = 0, this_counted = 0, this_stray = 0;
    std::string rest;
    for (const std::string& line : text_lines::whole_lines(got, &rest)) {
      if (is_printed_line(line)) {
        ++this_received;
      } else if (const auto count = text_lines::left_out_count(line)) {
        this_counted += static_cast<int>(*count);
      } else {
        ++this_stray;
      }
    }
    if (!rest.empty()) ++this_stray;
    received += this_received;
    counted += this_counted;
    stray += this_stray;
    unaccounted += lines_printed - this_received - this_counted;
    fclose_ms += this_fclose_ms;
    accounted_runs += this_received + this_counted == lines_printed && this_stray == 0;
    runs_leaving_out += this_received < lines_printed;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["printed"] = lines_printed;
  state.counters["printed_kB"] = static_cast<double>(all_lines.size()) / 1024;
  state.counters["pipe_kB"] = pipe_bytes / 1024.0;
  state.counters["received"] = received / runs;
  state.counters["counted_left_out"] = counted / runs;
  state.counters["unaccounted"] = unaccounted / runs;
  state.counters["stray_lines"] = stray / runs;
  state.counters["fclose_ms"] = fclose_ms / runs;
  state.counters["runs_all_accounted"] = accounted_runs;
  state.counters["runs_lines_missing"] = runs_leaving_out;
}
BENCHMARK(BM_StandardOutputEndIntoPipe)
    ->Arg(0)
    ->Arg(20)
    ->Arg(100)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
