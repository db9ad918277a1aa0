// frameferry: relays the CAN side's frames to ComfortSoft as telegrams, answers its
// identification and passes its reads onto the bus.
#include <cstdio>
#include <cstring>

#include "platform/standard_output.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"
#include "tools/frameferry/frameferry_args.h"
#include "tools/frameferry/frameferry_run.h"

int main(int argc, char* argv[]) {
  // Reading the words opens and prints nothing.
  const FrameferryArgs arguments = read_frameferry_args(argc, argv);
  // In place of ComfortSoft's port, the console is the output that the run is for.
  take_standard_output(arguments.serial_device == frameferry_stdout_device
                           ? WhenConsoleHeld::wait_for_reader
                           : WhenConsoleHeld::drop_lines);
  install_stop_signals();
  const int result = run_frameferry(arguments, system_wait_clock());
  // With stdout, the relayed traffic had nowhere to go.
  if (const int lost = standard_output_lost();
      lost != 0 && arguments.serial_device == frameferry_stdout_device) {
    std::fprintf(stderr, "frameferry: standard output: %s\n", std::strerror(lost));
    return -1;
  }
  return result;
}
