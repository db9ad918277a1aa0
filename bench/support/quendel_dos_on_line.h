#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>

#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"

// The device code of the built-in scan table, with which a bridge answers the identification.
inline constexpr std::uint16_t builtin_kennwort = 0x4a07;

// Sends the identification until the bridge answers it with the built-in table's code.
inline bool until_serving(ComfortSoftStandin& comfortsoft) {
  return comfortsoft.send_until_answered(cs_identification_telegram(),
                                         cs_ack_value_telegram(builtin_kennwort), 50);
}

// quendel_dos on the built-in table on a line of its own, serving once its identification is
// answered, on `console`; a stop ends it.
class QuendelDosOnLine {
 public:
  explicit QuendelDosOnLine(ChildProcess::Console console = ChildProcess::Console::read)
      : program_(program_path("quendel_dos"), {"COM7"}, {{"COM7", line_.slave_path()}}, console),
        serving_(until_serving(comfortsoft_)) {}
  ~QuendelDosOnLine() {
    program_.signal(SIGINT);
    program_.wait_exit(3000);
  }

  bool serving() const { return serving_; }
  ComfortSoftStandin& comfortsoft() { return comfortsoft_; }
  pid_t pid() const { return program_.pid(); }
  PtyPair& line() { return line_; }
  ChildProcess& program() { return program_; }

 private:
  PtyPair line_;
  ComfortSoftStandin comfortsoft_{line_, true};
  ChildProcess program_;
  bool serving_;
};
