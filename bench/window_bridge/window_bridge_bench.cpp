// Quendel as a person runs it: on a virtual X display (Xvfb, with trayer's tray), the mouse
// put on Start by xdotool and clicked through XTest, ComfortSoft's stand-in on the pseudo-terminal
// that COM4 names, "Simulation" answering from the built-in table. quendel_dos runs beside it on a
// line of its own, so that both bridges are timed in the same run under the same load.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/console/child_cpu.h"
#include "bench/window_bridge/xtest_pointer.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"
#include "tests/support/x_display.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t builtin_kennwort = 0x4a07;
// The Start button's middle on its tab, below the tab row (as the desktop test clicks it).
constexpr int start_button_x = 280 + 75 / 2;
constexpr int start_button_y = 107 + 25 / 2;
constexpr int tab_row_height = 24;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double max_of(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double mean_of(const std::vector<double>& values) {
  if (values.empty()) return 0;
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Sends the identification until the bridge answers it with the built-in table's code.
bool until_serving(ComfortSoftStandin& comfortsoft) {
  return comfortsoft.send_until_answered(cs_identification_telegram(),
                                         cs_ack_value_telegram(builtin_kennwort), 50);
}

// One telegram out, its echo and its answer back; the time it took.
std::optional<double> round_trip_ms(ComfortSoftStandin& comfortsoft, const CsTelegram& request) {
  const Clock::time_point start = Clock::now();
  if (!comfortsoft.exchange(request, 2000)) return std::nullopt;
  return ms_between(start, Clock::now());
}

// Quendel's window on its own display, the mouse resting on the Start button, ComfortSoft's
// stand-in on COM4.
class QuendelOnDisplay {
 public:
  QuendelOnDisplay() {
    if (!display_.ok()) {
      error_ = display_.error();
      return;
    }
    auto environment = display_.environment();
    environment.emplace_back("COM4", line_.slave_path());
    program_ = std::make_unique<ChildProcess>(program_path("Quendel"), std::vector<std::string>{},
                                              environment);
    const auto window = display_.wait_for_window("^Quendel$", true, 15000);
    const auto place = window ? display_.geometry(*window) : std::nullopt;
    if (!place) {
      error_ = "Quendel's window did not appear";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // painted
    const int x = place->x + start_button_x;
    const int y = place->y + tab_row_height + start_button_y;
    if (!display_.run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)})) {
      error_ = "xdotool did not move the mouse";
      return;
    }
    pointer_ = std::make_unique<XTestPointer>(display_.name());
    if (!pointer_->ok()) error_ = "no XTest on the display (libX11, libXtst)";
  }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  pid_t pid() const { return program_->pid(); }
  ComfortSoftStandin& comfortsoft() { return comfortsoft_; }

  // Clicks Start and waits until the run answers ComfortSoft.
  bool start_run() {
    ++runs_;
    return pointer_->click() && program_->wait_for_count("Kennwort: ", runs_, 10000) &&
           until_serving(comfortsoft_);
  }
  // The same button, captioned "Stopp" while the run lasts; the moment of the release.
  std::optional<Clock::time_point> click_stopp() { return pointer_->click(); }
  // Waits until the run printed its end line.
  bool wait_end_line(int timeout_ms) {
    return program_->wait_for_count("== stop\n", runs_, timeout_ms);
  }
  // Whether Quendel still holds ComfortSoft's port open.
  bool holds_port() const {
    std::error_code error;
    const std::string folder = "/proc/" + std::to_string(pid()) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(folder, error)) {
      std::error_code link_error;
      if (std::filesystem::read_symlink(fd.path(), link_error) == line_.slave_path()) return true;
    }
    return false;
  }

 private:
  XDisplay display_;
  PtyPair line_;
  ComfortSoftStandin comfortsoft_{line_, true};
  std::unique_ptr<ChildProcess> program_;
  std::unique_ptr<XTestPointer> pointer_;
  std::string error_;
  int runs_ = 0;
};

// quendel_dos on a line of its own, serving once its identification is answered.
class QuendelDosOnLine {
 public:
  QuendelDosOnLine()
      : program_(program_path("quendel_dos"), {"COM7"}, {{"COM7", line_.slave_path()}}),
        serving_(until_serving(comfortsoft_)) {}
  ~QuendelDosOnLine() {
    program_.signal(SIGINT);
    program_.wait_exit(3000);
  }

  bool serving() const { return serving_; }
  ComfortSoftStandin& comfortsoft() { return comfortsoft_; }

 private:
  PtyPair line_;
  ComfortSoftStandin comfortsoft_{line_, true};
  ChildProcess program_;
  bool serving_;
};

// One telegram through Quendel and then through quendel_dos, in turns; range 0 the
// identification (answered by the bridge itself), range 1 a read answered from the scan table
// (with its simulated 50 ms). The iteration time is Quendel's round trip; the counters give
// quendel_dos's and what the window loop adds.
void BM_QuendelRoundTripBesideQuendelDos(benchmark::State& state) {
  QuendelOnDisplay quendel;
  if (!quendel.ok() || !quendel.start_run()) {
    state.SkipWithError(quendel.ok() ? "Quendel did not answer" : quendel.error().c_str());
    return;
  }
  QuendelDosOnLine dos;
  if (!dos.serving()) {
    state.SkipWithError("quendel_dos did not answer");
    return;
  }
  const CsTelegram request =
      state.range(0) == 0 ? cs_identification_telegram() : cs_read_telegram(0x180, 0x000c);
  std::vector<double> quendel_ms, dos_ms, added_ms;
  for (auto _ : state) {
    const std::optional<double> through_quendel = round_trip_ms(quendel.comfortsoft(), request);
    const std::optional<double> through_dos = round_trip_ms(dos.comfortsoft(), request);
    if (!through_quendel || !through_dos) {
      state.SkipWithError("no answer");
      return;
    }
    state.SetIterationTime(*through_quendel / 1000);
    quendel_ms.push_back(*through_quendel);
    dos_ms.push_back(*through_dos);
    added_ms.push_back(*through_quendel - *through_dos);
  }
  state.counters["quendel_median_ms"] = median_of(quendel_ms);
  state.counters["quendel_max_ms"] = max_of(quendel_ms);
  state.counters["dos_median_ms"] = median_of(dos_ms);
  state.counters["dos_max_ms"] = max_of(dos_ms);
  state.counters["added_median_ms"] = median_of(quendel_ms) - median_of(dos_ms);
  state.counters["added_mean_ms"] = mean_of(added_ms);
}
BENCHMARK(BM_QuendelRoundTripBesideQuendelDos)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A click on "Stopp" while the run waits on a silent line, to the end of the run: the
// iteration time runs from the button's release to the run's end line "== stop"; a counter
// also gives the time to the moment Quendel let go of ComfortSoft's port (the run's last
// step before Start is enabled again).
void BM_QuendelStoppClickToEndOfRun(benchmark::State& state) {
  QuendelOnDisplay quendel;
  if (!quendel.ok()) {
    state.SkipWithError(quendel.error().c_str());
    return;
  }
  std::vector<double> end_line_ms, port_closed_ms;
  for (auto _ : state) {
    if (!quendel.start_run()) {
      state.SkipWithError("Quendel did not answer");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // idle passes only
    const std::optional<Clock::time_point> released = quendel.click_stopp();
    const bool ended = released && quendel.wait_end_line(5000);
    const Clock::time_point end_line = Clock::now();
    const Clock::time_point give_up = end_line + std::chrono::seconds(5);
    while (quendel.holds_port() && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const Clock::time_point port_closed = Clock::now();
    if (!ended || port_closed >= give_up) {
      state.SkipWithError("the run did not end");
      return;
    }
    state.SetIterationTime(ms_between(*released, end_line) / 1000);
    end_line_ms.push_back(ms_between(*released, end_line));
    port_closed_ms.push_back(ms_between(*released, port_closed));
  }
  state.counters["end_line_median_ms"] = median_of(end_line_ms);
  state.counters["end_line_max_ms"] = max_of(end_line_ms);
  state.counters["port_closed_median_ms"] = median_of(port_closed_ms);
  state.counters["port_closed_max_ms"] = max_of(port_closed_ms);
}
BENCHMARK(BM_QuendelStoppClickToEndOfRun)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Quendel idle for ten seconds: range 0 its window alone (no run), range 1 a run waiting on
// a silent line. CPU and wake-ups (voluntary context switches) of all threads and of the GUI
// thread, which runs the bridge loop.
void BM_QuendelIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    QuendelOnDisplay quendel;
    if (!quendel.ok()) {
      state.SkipWithError(quendel.error().c_str());
      return;
    }
    if (state.range(0) == 1 && !quendel.start_run()) {
      state.SkipWithError("Quendel did not answer");
      return;
    }
    measure_idle_cpu(state, quendel.pid());
  }
}
BENCHMARK(BM_QuendelIdleCpu)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
