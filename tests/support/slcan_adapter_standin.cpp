/*
 * Collects the driver's output in pending_, which read_line cuts at each CR and take_written
 * empties, so an unfinished line survives a timeout and goes to the next call.
 */
#include "tests/support/slcan_adapter_standin.h"

#include <chrono>

std::string SlcanAdapterStandin::read_line(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::size_t end = pending_.find('\r');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end + 1);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a millisecond left truncates to 0 and ends the wait.
    if (left.count() <= 0) return {};
    const auto byte = line_.read_exactly(1, static_cast<int>(left.count()));
    pending_.append(byte.begin(), byte.end());
  }
}

std::string SlcanAdapterStandin::take_written(int quiet_ms) {
  const auto bytes = line_.read_until_quiet(quiet_ms);
  std::string written = pending_;
  written.append(bytes.begin(), bytes.end());
  pending_.clear();
  return written;
}

bool SlcanAdapterStandin::refuse_frame_lines(int count, int timeout_ms) {
  for (int refused = 0; refused < count;) {
    const std::string line = read_line(timeout_ms);
    if (line.empty()) return false;
    // Skipped lines leave refused as it is, and each read gets a fresh timeout_ms, so the whole
    // call may take longer.
    if (line[0] != 't') continue;
    if (!reply("t7001AA\r")) return false;
    ++refused;
  }
  return true;
}
