/*
 * Takes the arguments by position, so the port comes before the scan file.
 */
#include "tools/quendel_dos/command_line.h"

#include <cstring>

DosCommandLine read_command_line(int argc, const char* const argv[]) {
  DosCommandLine line;
  int count = argc - 1;
  // For "COM4 trace" argc is 3 and count drops from 2 to 1.
  if (count > 0 && std::strcmp(argv[argc - 1], "trace") == 0) --count;
  if (count != 1 && count != 2) return line;
  line.usable = true;
  line.port = argv[1];
  if (count == 2) line.scan_file = argv[2];
  return line;
}
