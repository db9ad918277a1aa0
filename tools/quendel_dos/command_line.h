#pragma once

#include <string>

// What quendel_dos was asked to do: the serial port towards ComfortSoft and, optionally, a
// scan-table file. A last word "trace" is not counted.
struct DosCommandLine {
  bool usable = false;  // one or two arguments besides a last "trace"
  std::string port;
  std::string scan_file;  // empty: the built-in table
};

DosCommandLine read_command_line(int argc, const char* const argv[]);
