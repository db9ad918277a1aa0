#pragma once

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"

// The built busmimic on a serial device: started with the port name `port` (such as "COM4"),
// whose environment variable names `device`, and any further arguments after it.
class BusmimicProcess : public ChildProcess {
 public:
  BusmimicProcess(const std::string& port, const std::string& device,
                  const std::vector<std::string>& more_arguments = {})
      : ChildProcess(program_path("busmimic"), arguments(port, more_arguments),
                     {{upper_case(port), device}}) {}

  // Waits for the banner (at most program_start_limit_ms), then half a second more, in which
  // busmimic opens its port and starts its receive thread; false when no banner came.
  bool wait_ready() {
    if (!wait_for_output("busmimic\n", program_start_limit_ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
  }

 private:
  static std::vector<std::string> arguments(const std::string& port,
                                            const std::vector<std::string>& more_arguments) {
    std::vector<std::string> all{port};
    all.insert(all.end(), more_arguments.begin(), more_arguments.end());
    return all;
  }
  static std::string upper_case(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }
};

// Asks busmimic on the far end of `line` for its version until it answers (it may not have
// opened its port yet), then drops the surplus answers; false when none came within
// program_start_limit_ms.
inline bool wait_until_busmimic_answers(PtyPair& line) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(program_start_limit_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!line.write("V\r")) return false;
    const std::vector<std::uint8_t> reply = line.read_until_quiet(50, 200);
    if (std::string(reply.begin(), reply.end()).find("V1324\r") != std::string::npos) {
      line.read_until_quiet(150, 1000);
      return true;
    }
  }
  return false;
}
