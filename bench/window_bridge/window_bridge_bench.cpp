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
#include "bench/support/console_run_counters.h"
#include "bench/support/paced_comfortsoft.h"
#include "bench/support/quendel_dos_on_line.h"
#include "bench/window_bridge/xtest_pointer.h"
#include "tests/support/can_server_port.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/loopback_server.h"
#include "tests/support/null_modem.h"
#include "tests/support/pty_pair.h"
#include "tests/support/x_display.h"

namespace {

using Clock = std::chrono::steady_clock;

// The Start button's middle on its tab, below the tab row (as the desktop test clicks it).
constexpr int start_button_x = 280 + 75 / 2;
constexpr int start_button_y = 107 + 25 / 2;
constexpr int tab_row_height = 24;
// The middles of the device list and of the CAN server's field, on the same tab.
constexpr int device_list_x = 128 + 121 / 2;
constexpr int device_list_y = 68 + 10;
constexpr int server_field_x = 128 + 121 / 2;
constexpr int server_field_y = 96 + 10;
// The device sides' places in the list.
constexpr int null_modem_side = 0;
constexpr int can_server_side = 1;
constexpr int can232_side = 2;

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

// One telegram out, its echo and its answer back; the time it took.
std::optional<double> round_trip_ms(ComfortSoftStandin& comfortsoft, const CsTelegram& request) {
  const Clock::time_point start = Clock::now();
  if (!comfortsoft.exchange(request, 2000)) return std::nullopt;
  return ms_between(start, Clock::now());
}

// Telegrams with a wrong sum as fast as a run refuses them: their "invalid" lines are more than
// a held console and Quendel's queue for it hold. How many were refused.
int fill_console(ComfortSoftStandin& comfortsoft, int limit_ms) {
  int refused = 0;
  for (int telegram = 0; telegram < 6000; ++telegram)
    refused += refused_at_once(comfortsoft, limit_ms);
  return refused;
}

// Quendel's window on its own display, the mouse resting on the Start button, ComfortSoft's
// stand-in on COM4.
class QuendelOnDisplay {
 public:
  // `more_environment` names the device side's ports (COM5); `console` is Quendel's standard
  // output and error.
  explicit QuendelOnDisplay(
      const std::vector<std::pair<std::string, std::string>>& more_environment = {},
      ChildProcess::Console console = ChildProcess::Console::read)
      : console_read_(console == ChildProcess::Console::read) {
    if (!display_.ok()) {
      error_ = display_.error();
      return;
    }
    auto environment = display_.environment();
    environment.emplace_back("COM4", line_.slave_path());
    environment.insert(environment.end(), more_environment.begin(), more_environment.end());
    program_ = std::make_unique<ChildProcess>(program_path("Quendel"), std::vector<std::string>{},
                                              environment, console);
    const auto window = display_.wait_for_window("^Quendel$", true, 15000);
    const auto place = window ? display_.geometry(*window) : std::nullopt;
    if (!place) {
      error_ = "Quendel's window did not appear";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // painted
    left_ = place->x;
    top_ = place->y + tab_row_height;
    if (!rest_on_start()) {
      error_ = "xdotool did not move the mouse";
      return;
    }
    pointer_ = std::make_unique<XTestPointer>(display_.name());
    if (!pointer_->ok()) error_ = "no XTest on the display (libX11, libXtst)";
  }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  pid_t pid() const { return program_->pid(); }
  ChildProcess& program() { return *program_; }

  // Picks the device side by its place in the list, with the keyboard as a person would, and
  // puts the mouse back on Start.
  bool pick_side(int index) {
    if (!click_at(device_list_x, device_list_y)) return false;
    std::vector<std::string> keys = {"xdotool", "key", "Home"};
    for (int step = 0; step < index; ++step) keys.emplace_back("Down");
    keys.emplace_back("Return");
    const bool picked = display_.run(keys).has_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return picked && rest_on_start();
  }
  // Types the CAN server's address into its field (shown for "CAN-Server").
  bool type_server(const std::string& address) {
    if (!click_at(server_field_x, server_field_y)) return false;
    const bool typed =
        display_.run({"xdotool", "key", "End"}).has_value() &&
        display_.run({"xdotool", "key", "--repeat", "40", "BackSpace"}).has_value() &&
        display_.run({"xdotool", "type", address}).has_value();
    return typed && rest_on_start();
  }
  ComfortSoftStandin& comfortsoft() { return comfortsoft_; }
  // ComfortSoft's end of its line, for what comes there unchanged ("NULL-Modem").
  PtyPair& comfortsoft_line() { return line_; }
  // How often Quendel printed `text` so far; waits at most timeout_ms for `expected` times.
  int printed_count(const std::string& text, int expected, int timeout_ms) {
    program_->wait_for_count(text, expected, timeout_ms);
    const std::string printed = program_->output();
    int times = 0;
    for (std::size_t at = printed.find(text); at != std::string::npos;
         at = printed.find(text, at + text.size())) {
      ++times;
    }
    return times;
  }

  // Clicks Start and waits until the run answers ComfortSoft (or, without `check_serving`,
  // until it has its device code: a check would ask the device side). A held console shows no
  // device code: the run is waited for by its answer alone.
  bool start_run(bool check_serving = true) {
    ++runs_;
    if (!pointer_->click()) return false;
    if (console_read_ && !program_->wait_for_count("Kennwort: ", runs_, 10000)) return false;
    if (!check_serving) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the run's loop started
      return true;
    }
    return until_serving(comfortsoft_);
  }
  // Clicks Start on "NULL-Modem" and waits until a byte from ComfortSoft reaches the optical
  // interface.
  bool start_forwarding(PtyPair& optical) {
    ++runs_;
    if (!pointer_->click()) return false;
    const std::vector<std::uint8_t> probe = {0x11};
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (!line_.write(probe)) return false;
      if (optical.read_until_quiet(50, 300) == probe) return true;
    }
    return false;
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
  bool rest_on_start() {
    return display_
        .run({"xdotool", "mousemove", std::to_string(left_ + start_button_x),
              std::to_string(top_ + start_button_y)})
        .has_value();
  }
  bool click_at(int x, int y) {
    const bool clicked = display_
                             .run({"xdotool", "mousemove", std::to_string(left_ + x),
                                   std::to_string(top_ + y), "click", "1"})
                             .has_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return clicked;
  }

  bool console_read_;
  XDisplay display_;
  int left_ = 0;
  int top_ = 0;
  PtyPair line_;
  ComfortSoftStandin comfortsoft_{line_, true};
  std::unique_ptr<ChildProcess> program_;
  std::unique_ptr<XTestPointer> pointer_;
  std::string error_;
  int runs_ = 0;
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

// Quendel's run in "Simulation" with its console (standard output and error) read (range 0),
// a held terminal (1) or a pipe that is not read (2): first 6000 telegrams with a wrong sum as
// fast as they are refused, whose "invalid" lines are more than the console and Quendel's queue
// for it hold, then 60 reads at the line's pace. Counters: reads answered, the time from a
// read's last byte to its answer (the simulated device's 50 ms in it), and the lines a held
// console was told were left out once it took output again.
void BM_QuendelReadsWhileConsoleHeld(benchmark::State& state) {
  const ChildProcess::Console console = console_kinds[state.range(0)];
  state.SetLabel(console_name(console));
  constexpr int answer_limit_ms = 1000;
  constexpr int reads = 60;
  for (auto _ : state) {
    QuendelOnDisplay quendel({}, console);
    if (!quendel.ok() || !quendel.start_run()) {
      state.SkipWithError(quendel.ok() ? "Quendel did not answer" : quendel.error().c_str());
      return;
    }
    const int refused = fill_console(quendel.comfortsoft(), answer_limit_ms);
    std::vector<double> latencies_us;
    const Clock::time_point start = Clock::now();
    for (int read = 0; read < reads; ++read) {
      const std::optional<double> ms =
          paced_read_through_bridge(quendel.comfortsoft_line(), answer_limit_ms);
      if (ms) latencies_us.push_back(*ms * 1000);
    }
    state.SetIterationTime(ms_between(start, Clock::now()) / 1000);
    state.counters["filling_answered"] = refused;
    report_console_run(state, reads, latencies_us, quendel.program());
  }
}
BENCHMARK(BM_QuendelReadsWhileConsoleHeld)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// How the optical interface hands over a 12-byte answer: range 0 as single bytes 5 ms apart
// (a 2400-baud line, 8E2), range 1 as 3-byte chunks 16 ms apart (a USB adapter's pace), range 2
// all at once.
constexpr LinePace answer_paces[] = {
    comfortsoft_pace, {3, std::chrono::milliseconds(16)}, {12, std::chrono::milliseconds(0)}};

// The heat pump's answers on "NULL-Modem" at the optical line's own pace (LinePace), one an
// iteration with 100 ms between them: how many reached ComfortSoft unchanged ("passed") and
// how many Quendel showed as telegrams (its Elster line for the answer, "shown"). The
// iteration time runs from the answer's first byte written to its last byte at ComfortSoft.
void BM_NullModemAnswersAtLineSpeed(benchmark::State& state) {
  const LinePace& pace = answer_paces[state.range(0)];
  PtyPair optical;
  QuendelOnDisplay quendel({{"COM5", optical.slave_path()}});
  if (!quendel.ok()) {
    state.SkipWithError(quendel.error().c_str());
    return;
  }
  if (!quendel.pick_side(null_modem_side) || !quendel.start_forwarding(optical)) {
    state.SkipWithError("the run did not start");
    return;
  }
  const CsTelegram answer = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
  const std::vector<std::uint8_t> answer_bytes(answer.begin(), answer.end());
  const std::string shown_line = "Elster 180.000c.00d7: ";
  int sent = 0;
  int passed = 0;
  for (auto _ : state) {
    const Clock::time_point first_byte = Clock::now();
    if (!write_at_pace(optical, answer, pace)) {
      state.SkipWithError("the optical line took no bytes");
      return;
    }
    ++sent;
    const bool whole = quendel.comfortsoft_line().read_exactly(answer.size(), 2000) == answer_bytes;
    if (whole) ++passed;
    state.SetIterationTime(ms_between(first_byte, Clock::now()) / 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  state.counters["sent"] = sent;
  state.counters["passed"] = passed;
  state.counters["shown"] = quendel.printed_count(shown_line, sent, 2000);
}
BENCHMARK(BM_NullModemAnswersAtLineSpeed)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A silent run's device side, set up before Quendel starts: range 1 "Simulation" (nothing
// to set up), 2 "NULL-Modem" (an optical interface on COM5 that says nothing), 3
// "CAN-Server" (a server on 127.0.0.1 that answers the device-code probe once), 4
// "can232/USBtin" (busmimic as the adapter on COM5, through a socat pair).
class SilentDeviceSide {
 public:
  explicit SilentDeviceSide(int side_range) : range_(side_range) {
    if (range_ == 3) {
      claim_.emplace();
      const std::string probe_answer =
          cs_hex(cs_read_answer_telegram(0x601, 0x000b, builtin_kennwort)) + "\n";
      server_.emplace(std::vector<LoopbackServer::Step>{LoopbackServer::Step().Send(probe_answer)},
                      false, CanServerPortClaim::port);
    }
    if (range_ == 4) {
      bus_.emplace();
      if (!bus_->ready()) return;
      busmimic_.emplace(program_path("busmimic"), std::vector<std::string>{"COM7"},
                        std::vector<std::pair<std::string, std::string>>{{"COM7", bus_->end_a()}});
      if (!busmimic_->wait_for_output("busmimic\n", 5000)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its port open
    }
    ready_ = range_ != 3 || claim_->held();
  }

  bool ready() const { return ready_; }
  std::vector<std::pair<std::string, std::string>> environment() const {
    if (range_ == 2) return {{"COM5", optical_.slave_path()}};
    if (range_ == 4) return {{"COM5", bus_->end_b()}};
    return {};
  }
  // Picks the side in Quendel's window and starts the run.
  bool start(QuendelOnDisplay& quendel) {
    switch (range_) {
      case 1:
        return quendel.start_run();
      case 2:
        return quendel.pick_side(null_modem_side) && quendel.start_forwarding(optical_);
      case 3:
        return quendel.pick_side(can_server_side) && quendel.type_server("127.0.0.1") &&
               quendel.start_run(false);
      case 4:
        return quendel.pick_side(can232_side) && quendel.start_run(false);
      default:
        return true;
    }
  }

 private:
  int range_;
  bool ready_ = false;
  PtyPair optical_;
  std::optional<CanServerPortClaim> claim_;
  std::optional<LoopbackServer> server_;
  std::optional<NullModem> bus_;
  std::optional<ChildProcess> busmimic_;
};

// Quendel idle for ten seconds: range 0 its window alone (no run), ranges 1 to 4 a run
// waiting on silent lines on each device side (SilentDeviceSide). CPU and wake-ups (voluntary
// context switches) of all threads and of the GUI thread, which runs the bridge loop. Range 1:
// its console (console_kinds); a run in "Simulation" first refuses the telegrams that fill a
// held console, on any console (counters of measure_rest_on_console).
void BM_QuendelIdleCpu(benchmark::State& state) {
  const int side_range = static_cast<int>(state.range(0));
  const ChildProcess::Console console = console_kinds[state.range(1)];
  state.SetLabel(console_name(console));
  for (auto _ : state) {
    SilentDeviceSide side(side_range);
    if (!side.ready()) {
      state.SkipWithError("the device side could not be set up");
      return;
    }
    QuendelOnDisplay quendel(side.environment(), console);
    if (!quendel.ok()) {
      state.SkipWithError(quendel.error().c_str());
      return;
    }
    if (!side.start(quendel)) {
      state.SkipWithError("the run did not start");
      return;
    }
    if (side_range == 1) {
      state.counters["filling_answered"] = fill_console(quendel.comfortsoft(), 1000);
      measure_rest_on_console(state, quendel.program(), console);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the monitors settled
    measure_idle_cpu(state, quendel.pid());
  }
}
BENCHMARK(BM_QuendelIdleCpu)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
