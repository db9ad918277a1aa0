#pragma once

#include <cstdio>

// Standard output of a program whose console may stop taking it (a terminal held with Ctrl+S,
// a pager that is not paged on, a remote session that hangs). What is printed goes into a
// bounded queue that a thread of the stream's own writes out as the console takes it; the
// rule says what a print does once that queue is full.
enum class WhenConsoleHeld {
  // A program that serves a serial line never waits for its console: a line that does not
  // fit is left out whole, and once the console takes output again it gets one line saying
  // how many were left out. A print never waits, and neither does the end of the program.
  drop_lines,
  // A program whose printing is its work waits for room, however slowly the console is read,
  // until a stop (platform/stop_signal.h); after a stop what does not fit is dropped. The end
  // of the program waits until everything printed has been taken, or a stop.
  wait_for_reader,
};

// The line a console gets in place of `count` lines that it did not take in time.
inline constexpr const char* left_out_line_format = "... %zu line%s left out\n";

// Opens any of descriptors 0, 1 and 2 that is closed on /dev/null, so that no descriptor the
// program makes later is taken for a standard one (a closed standard output would otherwise
// receive the console text into whatever was opened first).
void open_closed_standard_descriptors();

// Called first in main, before anything else: opens the closed standard descriptors, then
// makes stdout a stream with `rule` over descriptor 1, line by line, and with drop_lines
// stderr one over descriptor 2 as well. A file, a socket, or a console that gives no
// description of its own keeps the usual stream (stdout line by line).
void take_standard_output(WhenConsoleHeld rule);

// A stream with `rule` over the terminal or pipe `fd`, which stays open and in its mode (the
// stream writes through a non-blocking description of its own); nullptr for any other
// descriptor, which it leaves to the usual stream. fclose ends it as the program's end would.
std::FILE* open_standard_output_stream(int fd, WhenConsoleHeld rule);
