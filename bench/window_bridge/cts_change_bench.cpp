// The window bridge's answer to a change of ComfortSoft's CTS in "Simulation": the time from
// the change to the two 0x00 bytes written, with the loop at rest before it. ComfortSoft's
// line is a scripted device (no device here has CTS that a program can change), which tells
// its changes through a descriptor (range 0) as a serial port with modem lines does, or only
// has them looked at (range 1), as a port whose driver cannot wait for its lines. The bridge
// loop runs on this program's GUI thread, on Qt's offscreen platform.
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

// Records the moment the two 0x00 bytes go out.
class StampedLine final : public BorrowedSerialDevice {
 public:
  explicit StampedLine(ScriptedSerialDevice& inner) : BorrowedSerialDevice(inner) {}

  int write(const std::uint8_t* data, int count, int& written) override {
    const int error = BorrowedSerialDevice::write(data, count, written);
    if (count == 2 && data[0] == 0 && data[1] == 0) {
      std::lock_guard hold(lock_);
      zeros_at_ = Clock::now();
      ++zeros_;
      came_.notify_all();
    }
    return error;
  }

  // Waits at most a second for the next pair of zeros; its moment.
  std::optional<Clock::time_point> NextZeros(int seen) {
    std::unique_lock hold(lock_);
    if (!came_.wait_for(hold, std::chrono::seconds(1), [&] { return zeros_ > seen; })) {
      return std::nullopt;
    }
    return zeros_at_;
  }
  int Zeros() {
    std::lock_guard hold(lock_);
    return zeros_;
  }

 private:
  std::mutex lock_;
  std::condition_variable came_;
  Clock::time_point zeros_at_;
  int zeros_ = 0;
};

void BM_CtsChangeToTwoZeroBytes(benchmark::State& state) {
  ScriptedSerialDevice line;
  line.give_input_fd();
  line.report_modem_changes(state.range(0) == 0 ? ModemChanges::reported : ModemChanges::polled);
  auto stamped = std::make_unique<StampedLine>(line);
  StampedLine& zeros = *stamped;
  cs_port = new TComm(nullptr, std::move(stamped));
  cs_port->SetComPortNr(4);
  cs_port->InitCOM();
  device_side = dsSimulation;
  stop_flag = false;

  std::vector<double> latencies_us;
  bool failed = false;
  std::thread changer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the loop at rest
    for (auto _ : state) {
      const int seen = zeros.Zeros();
      const Clock::time_point changed = Clock::now();
      line.set_modem_lines(MS_CTS_ON);
      const std::optional<Clock::time_point> sent = zeros.NextZeros(seen);
      if (!sent) {
        failed = true;
        break;
      }
      const double us = std::chrono::duration<double, std::micro>(*sent - changed).count();
      state.SetIterationTime(us / 1e6);
      latencies_us.push_back(us);
      line.set_modem_lines(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // at rest again
    }
    QMetaObject::invokeMethod(
        qApp, [] { stop_flag = true; }, Qt::QueuedConnection);
  });
  // The loop runs here until the changer's posted stop.
  FilterFlags flags;
  Execute(flags);
  changer.join();
  delete cs_port;
  cs_port = nullptr;
  if (failed) {
    state.SkipWithError("no 0x00 bytes within a second of the change");
    return;
  }
  report_median_and_max(state, latencies_us);
}
BENCHMARK(BM_CtsChangeToTwoZeroBytes)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
