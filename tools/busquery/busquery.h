#pragma once

#include <cstdio>

#include "platform/wait_clock.h"
#include "tools/busquery/busquery_options.h"

// The dialogue: prompts, reads one line after another from `input` and sends each over a
// connection of its own to the CAN server, printing the answer line. Ends on a line that
// begins with "en" or "q", an empty line, the end of the input or a stop signal; returns 0.
// The prompt waits for typed bytes (and a stop) on `clock`.
int run_busquery(const BusqueryOptions& options, std::FILE* input,
                 WaitClock& clock = system_wait_clock());
