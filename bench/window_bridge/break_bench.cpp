// The window bridge's answer to a break at rest: the time from a break on a line to the loop
// taking it in "Simulation" (range 0: the read that gives the break, followed by the line
// break in the monitor), and to the first break sent on in "NULL-Modem", for a break from
// ComfortSoft (range 1) and from the optical interface (range 2). A break from ComfortSoft goes
// back on its own line for 20 ms first, then on the optical line: range 1 also gives the time
// to that second break. The lines are scripted devices that are readable for a break, as a real
// port that marks its line errors in its input is. The bridge loop runs on this program's GUI
// thread, on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bench/support/latency_counters.h"
#include "bridge/bridge_loop.h"
#include "bridge/device_side.h"
#include "tests/support/borrowed_serial_device.h"
#include "toolkit/application.h"
#include "units/tcomm.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records the moments a break was read from the line and a break was sent on it.
class StampedLine final : public BorrowedSerialDevice {
 public:
  explicit StampedLine(ScriptedSerialDevice& inner) : BorrowedSerialDevice(inner) {}

  int line_errors(std::uint32_t& bits) override {
    const int error = BorrowedSerialDevice::line_errors(bits);
    if ((bits & CE_BREAK) != 0) Note(breaks_read_);
    return error;
  }

  int set_break(bool on) override {
    const int error = BorrowedSerialDevice::set_break(on);
    if (on) Note(breaks_sent_);
    return error;
  }

  struct Events {
    int count = 0;
    Clock::time_point last;
  };

  // Waits at most a second for more than `seen` events; the last one's moment.
  std::optional<Clock::time_point> Next(const Events& events, int seen) {
    std::unique_lock hold(lock_);
    if (!came_.wait_for(hold, std::chrono::seconds(1), [&] { return events.count > seen; })) {
      return std::nullopt;
    }
    return events.last;
  }
  int Count(const Events& events) {
    std::lock_guard hold(lock_);
    return events.count;
  }

  Events breaks_read_;
  Events breaks_sent_;

 private:
  void Note(Events& events) {
    std::lock_guard hold(lock_);
    ++events.count;
    events.last = Clock::now();
    came_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable came_;
};

TComm* open_port(std::unique_ptr<SerialDevice> device, int number) {
  auto* port = new TComm(nullptr, std::move(device));
  port->SetComPortNr(number);
  port->InitCOM();
  return port;
}

void BM_BreakAtRestPassedOn(benchmark::State& state) {
  const bool null_modem = state.range(0) != 0;
  ScriptedSerialDevice comfortsoft_line;
  ScriptedSerialDevice optical_line;
  comfortsoft_line.give_input_fd();
  optical_line.give_input_fd();
  // CTS changes come through a descriptor too, so that nothing but the break wakes the loop.
  comfortsoft_line.report_modem_changes(ModemChanges::reported);
  optical_line.report_modem_changes(ModemChanges::reported);
  auto comfortsoft_stamped = std::make_unique<StampedLine>(comfortsoft_line);
  StampedLine& comfortsoft = *comfortsoft_stamped;
  cs_port = open_port(std::move(comfortsoft_stamped), 4);
  device_side = null_modem ? dsNullModem : dsSimulation;
  auto optical_stamped = std::make_unique<StampedLine>(optical_line);
  StampedLine& optical = *optical_stamped;
  if (null_modem) second_port = open_port(std::move(optical_stamped), 5);
  stop_flag = false;

  // Where the break comes in. It shows on ComfortSoft's line either way: read there in
  // Simulation; in NULL-Modem the first break sent on goes to ComfortSoft's line (a break
  // from ComfortSoft goes back on its own line first, then on the optical line).
  ScriptedSerialDevice& breaking_line = state.range(0) == 2 ? optical_line : comfortsoft_line;
  const StampedLine::Events& effect =
      null_modem ? comfortsoft.breaks_sent_ : comfortsoft.breaks_read_;

  // A break from ComfortSoft goes on to the optical line after its own line's break.
  const bool onward = state.range(0) == 1;

  std::vector<double> latencies_us;
  std::vector<double> onward_us;
  bool failed = false;
  std::thread breaker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the loop at rest
    for (auto _ : state) {
      const int seen = comfortsoft.Count(effect);
      const int seen_onward = optical.Count(optical.breaks_sent_);
      const Clock::time_point sent = Clock::now();
      breaking_line.inject_line_errors(CE_BREAK);
      const std::optional<Clock::time_point> passed = comfortsoft.Next(effect, seen);
      const std::optional<Clock::time_point> passed_onward =
          onward ? optical.Next(optical.breaks_sent_, seen_onward) : passed;
      if (!passed || !passed_onward) {
        failed = true;
        break;
      }
      const double us = std::chrono::duration<double, std::micro>(*passed - sent).count();
      state.SetIterationTime(us / 1e6);
      latencies_us.push_back(us);
      onward_us.push_back(std::chrono::duration<double, std::micro>(*passed_onward - sent).count());
      // The 20 ms breaks sent on have ended and the loop rests again.
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    QMetaObject::invokeMethod(
        qApp, [] { stop_flag = true; }, Qt::QueuedConnection);
  });
  // The loop runs here until the breaker's posted stop.
  FilterFlags flags;
  Execute(flags);
  breaker.join();
  delete cs_port;
  cs_port = nullptr;
  if (failed) {
    state.SkipWithError("the break was not passed on within a second");
    return;
  }
  report_median_and_max(state, latencies_us);
  if (onward) report_median_and_max(state, onward_us, "onward_");
}
BENCHMARK(BM_BreakAtRestPassedOn)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
