#include <cstdio>

#include "platform/console_output.h"
#include "tools/quendel_dos/command_line.h"
#include "tools/quendel_dos/quendel_dos.h"

int main(int argc, char* argv[]) {
  take_console_output();
  // Line by line also when the output goes to a file or a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return run_quendel_dos(read_command_line(argc, argv));
}
