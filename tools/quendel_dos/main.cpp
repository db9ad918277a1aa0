/*
 * Prepares standard output first, then makes the bridge run's result the exit code.
 */
#include <cstdio>

#include "platform/standard_output.h"
#include "tools/quendel_dos/command_line.h"
#include "tools/quendel_dos/quendel_dos.h"

int main(int argc, char* argv[]) {
  take_standard_output(WhenConsoleHeld::drop_lines);
  return run_quendel_dos(read_command_line(argc, argv));
}
