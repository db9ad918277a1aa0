#include <benchmark/benchmark.h>

#include "comm/kcritical_section.h"
#include "comm/kthread.h"
#include "platform/clock.h"

namespace {

class EmptyThread : public KThread {
 protected:
  void Execute() override {}
};

// The receive thread's lock around one frame copy: the usual case has no rival.
void BM_CriticalSectionEnterLeave(benchmark::State& state) {
  KCriticalSection section;
  for (auto _ : state) {
    section.Enter();
    section.Leave();
  }
}
BENCHMARK(BM_CriticalSectionEnterLeave);

// Several threads taking turns at one lock.
void BM_CriticalSectionContended(benchmark::State& state) {
  static KCriticalSection section;
  static long counter = 0;
  for (auto _ : state) {
    section.Enter();
    benchmark::DoNotOptimize(++counter);
    section.Leave();
  }
}
BENCHMARK(BM_CriticalSectionContended)->Threads(2)->Threads(4);

// Create, resume, wait for the end, destroy: what a device side pays per start.
void BM_ThreadStartAndStop(benchmark::State& state) {
  for (auto _ : state) {
    EmptyThread thread;
    thread.Resume();
    benchmark::DoNotOptimize(thread.WaitFor());
  }
}
BENCHMARK(BM_ThreadStartAndStop);

// Create and destroy without resuming: the suspended thread is released and joined.
void BM_ThreadNeverResumed(benchmark::State& state) {
  for (auto _ : state) {
    EmptyThread thread;
    benchmark::DoNotOptimize(thread.ThreadId());
  }
}
BENCHMARK(BM_ThreadNeverResumed);

void BM_TickCount(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tick_count_ms());
}
BENCHMARK(BM_TickCount);

}  // namespace
