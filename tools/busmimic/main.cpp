#include <cstdio>

#include "platform/console_output.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"
#include "tools/busmimic/busmimic_run.h"

int main(int argc, char* argv[]) {
  take_console_output();
  // Line by line also when the output goes to a file or a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  install_stop_signals();
  const BusmimicArguments arguments = parse_busmimic_arguments(argc, argv);
  return run_busmimic(arguments, system_wait_clock());
}
