#pragma once

#include <atomic>
#include <thread>

#include "tests/support/pty_pair.h"

// A host that asks the SLCAN adapter on the far end of `line` for its version again and again
// at the line's pace (115200 baud carries some 11.5 characters a millisecond; this sends 12)
// and never reads the answers. It floods from construction until destruction; what a full
// input buffer does not take is lost, as on a real line.
class VersionFlood {
 public:
  explicit VersionFlood(PtyPair& line);
  ~VersionFlood();
  VersionFlood(const VersionFlood&) = delete;
  VersionFlood& operator=(const VersionFlood&) = delete;

 private:
  void Flood();

  PtyPair& line_;
  std::atomic<bool> flooding_{true};
  std::thread host_;
};
