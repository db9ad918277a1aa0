#pragma once

#include <cstdint>
#include <vector>

#include "comm/kcomm.h"

// One step of the scripted session: what it asks and the 12 bytes it sends.
struct SessionStep {
  const char* title;
  std::uint8_t telegram[12];
};

// Identification, a few reads (one of an index the heat pump lacks), a write and a read of
// the written value.
std::vector<SessionStep> demo_session();

// Sends each step on `line` and prints it and the answer in hex. A bridge that echoes
// every byte (quendel_dos does) gets its echo skipped. The identification is repeated until
// answered, as ComfortSoft does when it connects. Returns the count of unanswered steps.
int run_session(KComm& line, const std::vector<SessionStep>& steps, int answer_timeout_ms);

// Opens the named port with ComfortSoft's line settings and runs the demo session; the
// exit code: 0 every step answered, 1 some not, 2 the port did not open.
int run_cs_session(const char* port_name);
