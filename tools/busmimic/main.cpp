/*
 * Runs the simulator with the parsed command line; stop signals are installed first because its
 * loop polls for them.
 */
#include <cstdio>

#include "platform/standard_output.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"
#include "tools/busmimic/busmimic_run.h"

int main(int argc, char* argv[]) {
  take_standard_output(WhenConsoleHeld::drop_lines);
  install_stop_signals();
  const BusmimicArguments arguments = parse_busmimic_arguments(argc, argv);
  return run_busmimic(arguments, system_wait_clock());
}
