#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <system_error>

// Sums a number over the threads of process `pid` (the main thread alone with main_only):
// `read` takes each thread's from its file /proc/<pid>/task/<tid>/<file>.
template <class Read>
unsigned long long sum_over_threads(pid_t pid, bool main_only, const char* file, Read read) {
  unsigned long long total = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    if (main_only && task.path().filename() != std::to_string(pid)) continue;
    std::ifstream in(task.path() / file);
    total += read(in);
  }
  return total;
}

// The count on the "voluntary_ctxt_switches:" line of a thread's /proc status file: how
// often the thread gave up the processor by itself (a sleep, a wait that blocked). -1 when
// the file has no such line (the thread is gone).
inline long long voluntary_switches_in(std::istream& status) {
  const std::string key = "voluntary_ctxt_switches:";
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::stoll(line.substr(key.size()));
  }
  return -1;
}

// Voluntary context switches of process `pid` so far: each is a wait that gave up the
// processor, so for a process that only waits the count is its wake-ups.
inline unsigned long long voluntary_switches(pid_t pid, bool main_only = false) {
  return sum_over_threads(pid, main_only, "status", [](std::ifstream& status) {
    const long long count = voluntary_switches_in(status);
    return count < 0 ? 0ull : static_cast<unsigned long long>(count);
  });
}
