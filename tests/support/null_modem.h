#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

// Two pseudo-terminals joined by socat, as a null-modem cable between two programs that
// each open a serial device by its path: one opens end_a(), the other end_b(). socat ends
// and the links go with the object. The tests need socat (scripts/test-all installs it):
// without it the pair is not ready, and error() says so.
class NullModem {
 public:
  NullModem();
  ~NullModem();
  NullModem(const NullModem&) = delete;
  NullModem& operator=(const NullModem&) = delete;

  bool ready() const { return error_.empty(); }
  // Why the pair is not ready; empty once both links exist.
  const std::string& error() const { return error_; }
  std::string end_a() const { return dir_ + "/a"; }
  std::string end_b() const { return dir_ + "/b"; }
  // The temporary folder of the links; other files put there go with it.
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::unique_ptr<ChildProcess> socat_;
  std::string error_;
};
