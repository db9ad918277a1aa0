// The receive thread and the request client: ring throughput between two threads, one value
// read against a device that answers at once, the CPU of an idle receive thread, and frames
// per second taken from an SLCAN adapter stand-in over a pseudo-terminal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/own_cpu.h"
#include "comm/kcan_elster.h"
#include "comm/kcan_server.h"
#include "protocol/kcan_frame.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scripted_can_driver.h"
#include "tests/support/thread_wakeups.h"

namespace {

class RingServer : public KCanServer {
 public:
  using KCanServer::PutFrame;
};

// Thread 0 puts frames as the receive loop does, thread 1 takes them as the owner does.
void BM_RingPutAndTake(benchmark::State& state) {
  // Made before the threads meet at the loop's start, freed after they met at its end.
  static std::unique_ptr<RingServer> server;
  if (state.thread_index() == 0) server = std::make_unique<RingServer>();
  KCanFrame frame;
  frame.id = 0x180;
  frame.len = 7;
  std::int64_t moved = 0;
  for (auto _ : state) {
    if (state.thread_index() == 0) {
      server->PutFrame(frame);
      ++moved;
    } else if (server->GetFrame(frame)) {
      ++moved;
    }
  }
  state.SetItemsProcessed(moved);
  if (state.thread_index() == 0) server.reset();
}
BENCHMARK(BM_RingPutAndTake)->Threads(2)->UseRealTime();

// One KCanElster::GetValue (3 tries, 50 polls) answered by a device at once.
void BM_GetValueAnsweredAtOnce(benchmark::State& state) {
  KCanElster elster;
  auto owned = std::make_unique<ScriptedCanDriver>();
  ScriptedCanDriver* driver = owned.get();
  driver->SetResponder(
      [](const KCanFrame& sent) {
        KCanFrame answer;
        answer.id = sent.GetReceiverId();
        answer.len = 7;
        answer.data[0] = 0xD2;
        answer.data[1] = 0x00;
        answer.data[2] = 0xFA;
        answer.data[3] = sent.data[3];
        answer.data[4] = sent.data[4];
        answer.data[6] = 0x42;
        return std::vector<KCanFrame>{answer};
      },
      0);
  elster.SetDriver(std::move(owned));
  elster.Init("COM1", 0x680);
  elster.Resume();
  std::int64_t answered = 0;
  for (auto _ : state) {
    std::uint16_t value = 0;
    if (elster.GetValue(0x180, 0x000b, value)) ++answered;
    benchmark::DoNotOptimize(value);
  }
  elster.Stop();
  if (answered != static_cast<std::int64_t>(state.iterations())) {
    state.SkipWithError("a read went unanswered");
  }
}
BENCHMARK(BM_GetValueAnsweredAtOnce)->UseRealTime();

// The request client on an SLCAN adapter at the pair's slave, its set-up read off the master
// and its receive thread running.
bool start_on_adapter_line(KCanElster& elster, PtyPair& pty) {
  elster.DriverKind = 1;
  if (!elster.Init(pty.slave_name().c_str(), 0x680)) return false;
  pty.read_until_quiet(50);
  elster.Resume();
  return true;
}

// An idle receive thread on KCan232 over a pseudo-terminal on which nothing arrives: CPU
// milliseconds per second of wall time, over two seconds.
void BM_IdleReceiveThreadCpu(benchmark::State& state) {
  PtyPair pty;
  if (!pty.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  for (auto _ : state) {
    KCanElster elster;
    if (!start_on_adapter_line(elster, pty)) {
      state.SkipWithError("the adapter line did not open");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double cpu_start = process_cpu_ms();
    const long wakeups_start = voluntary_switches_of_thread(elster.ThreadId());
    const auto wall_start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu_ms = process_cpu_ms() - cpu_start;
    const long wakeups = voluntary_switches_of_thread(elster.ThreadId()) - wakeups_start;
    const double wall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    elster.Stop();
    state.counters["cpu_ms_per_s"] = cpu_ms / wall_s;
    state.counters["wakeups_per_s"] = static_cast<double>(wakeups) / wall_s;
  }
}
BENCHMARK(BM_IdleReceiveThreadCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// Frames per second that the receive thread takes from SLCAN frame lines written on the
// pseudo-terminal's master as fast as the line takes them.
void BM_SlcanFramesThroughPty(benchmark::State& state) {
  PtyPair pty;
  if (!pty.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  // A 7-byte Elster answer: "t" id, length, data, CR (20 characters).
  std::string lines;
  for (int n = 0; n < 64; ++n) lines += "t1807d200fa000b4b02\r";
  for (auto _ : state) {
    KCanElster elster;
    if (!start_on_adapter_line(elster, pty)) {
      state.SkipWithError("the adapter line did not open");
      return;
    }
    std::atomic<bool> writing{true};
    std::thread adapter([&] {
      while (writing) pty.write(lines, 100);
    });
    std::int64_t taken = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      if (elster.GetFrame()) {
        ++taken;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    writing = false;
    adapter.join();
    elster.Stop();
    state.counters["frames_per_s"] = static_cast<double>(taken) / seconds;
  }
}
BENCHMARK(BM_SlcanFramesThroughPty)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
