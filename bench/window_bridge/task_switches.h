#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

// One thread of a process as /proc shows it: its name and the voluntary context switches it
// made so far (each a wait that gave up the processor: for a thread that only sleeps and
// polls, its wake-ups).
struct TaskSwitches {
  std::string name;
  unsigned long long voluntary = 0;
};

// Every thread of process `pid` now, by thread id (the main thread's id is the pid).
inline std::map<pid_t, TaskSwitches> task_switches(pid_t pid) {
  std::map<pid_t, TaskSwitches> tasks;
  std::error_code error;
  const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(folder, error)) {
    TaskSwitches& entry = tasks[static_cast<pid_t>(std::stol(task.path().filename().string()))];
    std::ifstream status(task.path() / "status");
    const std::string name_key = "Name:";
    const std::string switches_key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
      if (line.compare(0, name_key.size(), name_key) == 0) {
        entry.name = line.substr(line.find_first_not_of(" \t", name_key.size()));
      } else if (line.compare(0, switches_key.size(), switches_key) == 0) {
        entry.voluntary = std::stoull(line.substr(switches_key.size()));
      }
    }
  }
  return tasks;
}
