#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/pty_pair.h"

// A peer on the master of `line` that writes the same bytes again and again, `one_ms` of them
// each millisecond, and never reads what comes back. It floods from construction until
// destruction; what a full input buffer does not take is lost, as on a real line.
class LineFlood {
 public:
  LineFlood(PtyPair& line, std::string one_ms);
  ~LineFlood();
  LineFlood(const LineFlood&) = delete;
  LineFlood& operator=(const LineFlood&) = delete;

 private:
  void Flood();

  PtyPair& line_;
  const std::string one_ms_;
  std::atomic<bool> flooding_{true};
  std::thread host_;
};

// A host that asks the SLCAN adapter on the far end of `line` for its version again and again
// at the line's pace (115200 baud carries some 11.5 characters a millisecond; this sends 12)
// and never reads the answers.
class VersionFlood : public LineFlood {
 public:
  static constexpr std::string_view one_ms = "V\rV\rV\rV\rV\rV\r";
  static constexpr std::size_t bytes_per_ms = one_ms.size();
  explicit VersionFlood(PtyPair& line) : LineFlood(line, std::string(one_ms)) {}
};
