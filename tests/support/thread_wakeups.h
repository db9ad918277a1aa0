#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "tests/support/process_threads.h"

// How often a thread of this process gave up the processor by itself: the number of times
// an idle loop woke up, near enough; -1 when the thread is gone.
inline long voluntary_switches_of_thread(std::uint32_t thread_id) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread_id) + "/status");
  return static_cast<long>(voluntary_switches_in(status));
}

// The same for the calling thread.
inline long own_voluntary_switches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}
