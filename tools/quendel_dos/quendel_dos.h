#pragma once

#include "tools/quendel_dos/command_line.h"

// Exit codes of quendel_dos.
inline constexpr int dos_exit_stopped = 0;
inline constexpr int dos_exit_usage = 1;
inline constexpr int dos_exit_no_scan_table = -1;
inline constexpr int dos_exit_no_kennwort = -2;
inline constexpr int dos_exit_port_not_opened = -4;

void print_banner();
void print_usage();

// The console bridge: answers ComfortSoft on the named port from the scan table until the
// port closes or Ctrl+C / SIGTERM asks it to stop.
int run_quendel_dos(const DosCommandLine& line);
