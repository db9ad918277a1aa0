// frameferry: relays the CAN side's frames to ComfortSoft as telegrams, answers its
// identification and passes its reads onto the bus.
#include "platform/stop_signal.h"
#include "tools/frameferry/frameferry_args.h"
#include "tools/frameferry/frameferry_run.h"

int main(int argc, char* argv[]) {
  install_stop_signals();
  return run_frameferry(read_frameferry_args(argc, argv));
}
