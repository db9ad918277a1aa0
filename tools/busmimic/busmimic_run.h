#pragma once

#include "platform/wait_clock.h"

// What busmimic's command line asks for:
//   busmimic <com dev> [ <scan table name> ] [ <log file name>] [ "trace" ]
// A second argument ending in ".log" (any case) names a log, anything else a scan table; a
// third argument after a scan table is the log, whatever its extension.
struct BusmimicArguments {
  const char* device = nullptr;
  const char* scan_table = nullptr;  // null: the built-in table
  const char* log_file = nullptr;    // null: nothing to replay
  bool trace = false;
  bool usage_error = false;
};

BusmimicArguments parse_busmimic_arguments(int argc, const char* const argv[]);

// The whole program after the command line: banner, loading, then the simulation loop
// until the receive thread ends or a stop is requested (SIGINT, SIGTERM). 0 after the
// loop, -1 on a usage or loading error or a device that did not open. The loop's pauses and
// its idle waits for a frame (and a stop) go through `clock`.
int run_busmimic(const BusmimicArguments& arguments, WaitClock& clock);
