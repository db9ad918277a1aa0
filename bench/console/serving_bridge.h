/*
 * Runs quendel_dos on a pseudo-terminal's slave and repeats the identification from the master
 * until it answers; destruction interrupts it and waits for its exit.
 */
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>

#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"

// quendel_dos on the built-in table, serving once its identification is answered.
class ServingBridge {
 public:
  ServingBridge()
      : program_(program_path("quendel_dos"), {"COM7"}, {{"COM7", line_.slave_path()}}) {
    const CsTelegram identification = cs_identification_telegram();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // After ten seconds without an answer serving_ stays false, so callers check serving() first.
    while (!serving_ && std::chrono::steady_clock::now() < deadline) {
      standin_.send(identification);
      // The 12-byte echo plus the 12-byte answer; an echo alone does not count.
      serving_ = line_.read_until_quiet(200, 1000).size() >= 24;
    }
  }
  ~ServingBridge() {
    program_.signal(SIGINT);
    program_.wait_exit(3000);
  }

  bool serving() const { return serving_; }
  ComfortSoftStandin& standin() { return standin_; }
  pid_t pid() const { return program_.pid(); }
  PtyPair& line() { return line_; }
  ChildProcess& program() { return program_; }

 private:
  // Declared first because standin_ and program_ are built from it.
  PtyPair line_;
  ComfortSoftStandin standin_{line_, true};
  ChildProcess program_;
  bool serving_ = false;
};
