// The serial ports' monitors: the cost of storing one monitor code (TComm's ring, KCommVCL's
// locked ring alone and with a second thread pushing), the codes per second that one
// renderer pass turns into text in a shown window, and the GUI thread's time per 10 ms
// monitor tick while a 2400-baud line is busy both ways.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "comm/kcomm_vcl.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scoped_env.h"
#include "toolkit/application.h"
#include "units/console_wnd.h"
#include "units/tcomm.h"

namespace {

// Shown as a user brings it up: maximised, then painted.
template <class Port>
void show_monitor(Port& port) {
  port.mnShowClick();
  QApplication::processEvents();
}

void BM_TCommStoreCode(benchmark::State& state) {
  TComm comm(nullptr);
  std::uint32_t byte = 0;
  for (auto _ : state) {
    comm.PutMonitorBuffer(0x20000000 | (byte++ & 0xFF));  // a full ring drops its oldest
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TCommStoreCode);

// Made on the GUI thread before the pushing threads start, as a driver is.
KCommVCL* shared_port = nullptr;

void BM_KCommVCLStoreCode(benchmark::State& state) {
  std::uint32_t byte = 0;
  for (auto _ : state) shared_port->PutMonitorBuffer(0x48000000 | (byte++ & 0xFF));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KCommVCLStoreCode)->Threads(1)->Threads(2)->UseRealTime();

// One pass over a ring of 1000 waiting data bytes, written into a shown window and painted.
template <class Port>
void render_pass(benchmark::State& state, Port& port) {
  show_monitor(port);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < 1000; ++i) port.PutMonitorBuffer(0x20000041 + i % 26);
    port.CommMonitor();
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_TCommRenderPass(benchmark::State& state) {
  TComm comm(nullptr);
  render_pass(state, comm);
}
BENCHMARK(BM_TCommRenderPass)->Unit(benchmark::kMicrosecond);

void BM_KCommVCLRenderPass(benchmark::State& state) {
  KCommVCL port;
  render_pass(state, port);
}
BENCHMARK(BM_KCommVCLRenderPass)->Unit(benchmark::kMicrosecond);

// A 2400-baud line carries 240 bytes a second each way at 10 bits a character: 2.4 bytes per
// 10 ms. Each iteration is one tick: three bytes arrive and are read, three are sent, then the
// monitor's tick renders and the shown window paints; only the tick's time counts.
void BM_TCommTickOnBusyLine(benchmark::State& state) {
  PtyPair line;
  ScopedEnv com3("COM3", line.slave_path().c_str());
  TComm comm(nullptr);
  comm.SetBaudrate(2400);
  comm.SetComPortNr(3);
  comm.TimeStampEvents = true;
  comm.InitCOM();
  show_monitor(comm);
  const std::uint8_t sent[3] = {0x0D, 0x00, 0x0D};
  for (auto _ : state) {
    line.write(std::string_view("\x0d\x55\xaa", 3));
    line.wait_slave_queued(3, 1000);
    while (comm.ReadFromCOM() != read_nothing_waiting) {
    }
    comm.WriteBufferToCOM(sent, 3);
    line.read_exactly(3, 1000);
    auto start = std::chrono::steady_clock::now();
    comm.CommMonitor();
    QApplication::processEvents();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_TCommTickOnBusyLine)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  Application->Initialize(argc, argv);
  KCommVCL port;
  shared_port = &port;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
