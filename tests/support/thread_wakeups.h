#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

// How often a thread gave up the processor by itself (a sleep, a wait that blocked): the
// number of times an idle loop woke up, near enough.
inline long voluntary_switches_of_thread(std::uint32_t thread_id) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread_id) + "/status");
  std::string word;
  while (status >> word) {
    if (word == "voluntary_ctxt_switches:") {
      long count = -1;
      status >> count;
      return count;
    }
  }
  return -1;
}

// The same for the calling thread.
inline long own_voluntary_switches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}
