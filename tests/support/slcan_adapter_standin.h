#pragma once

#include <string>
#include <string_view>

#include "tests/support/pty_pair.h"

// The SLCAN adapter's end of a pseudo-terminal pair: reads the lines that the driver under
// test wrote and writes the adapter's answers back to it.
class SlcanAdapterStandin {
 public:
  explicit SlcanAdapterStandin(PtyPair& line) : line_(line) {}

  // The next line the driver wrote, with its CR; empty when none was ended within timeout_ms.
  std::string read_line(int timeout_ms = 1000);
  // Everything the driver has written until it stayed quiet for quiet_ms.
  std::string take_written(int quiet_ms = 20);
  // Sends bytes as the adapter: frame lines, "z\r", BEL, version replies, noise.
  bool reply(std::string_view bytes) { return line_.write(bytes); }
  // Answers each of the next `count` frame lines the driver sends with a bus frame that answers
  // none of them (as during a device-code query); set-up lines get nothing. False when a line
  // did not come within timeout_ms.
  bool refuse_frame_lines(int count, int timeout_ms = 5000);

 private:
  PtyPair& line_;
  std::string pending_;  // read from the line but not handed out yet
};
