// frameferry: relays the CAN side's frames to ComfortSoft as telegrams, answers its
// identification and passes its reads onto the bus.
#include <cstdio>

#include "platform/console_output.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"
#include "tools/frameferry/frameferry_args.h"
#include "tools/frameferry/frameferry_run.h"

int main(int argc, char* argv[]) {
  take_console_output();
  // Line by line also when the output goes to a file or a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  install_stop_signals();
  return run_frameferry(read_frameferry_args(argc, argv), system_wait_clock());
}
