#pragma once

#include <cstdio>

// Standard output of a program whose console may stop taking it (a terminal held with Ctrl+S,
// a pager that is not paged on, a remote session that hangs). What the console takes at once
// is written at once, on the printing thread; the rest waits in a bounded queue that a thread
// of the stream's own writes out as the console takes it again. Lines are never cut or joined.
// The rule says what a print does once that queue is full.
enum class WhenConsoleHeld {
  // A program that serves a serial line never waits for its console: a line that does not
  // fit is left out whole, and the console gets one line saying how many were left out
  // before the next line it gets. Neither a print nor the end of the program waits for a
  // console that takes nothing.
  drop_lines,
  // A program whose printing is its work waits for room, however slowly the console is read,
  // until a stop (platform/stop_signal.h); after a stop what does not fit is left out. Text
  // without a line end (a prompt) goes out as it stands. The end of the program waits until
  // everything printed has been taken, or a stop.
  wait_for_reader,
};

// Opens any of descriptors 0, 1 and 2 that is closed on /dev/null, so that no descriptor the
// program makes later is taken for a standard one (a closed standard output would otherwise
// receive the console text into whatever was opened first).
void open_closed_standard_descriptors();

// Called first in main, before anything else: opens the closed standard descriptors, then
// makes stdout and stderr streams with `rule` over descriptors 1 and 2, line by line; where
// both are one console, one queue serves them in the order printed. A file, a socket, or a
// console that gives no description of its own keeps the usual stream (stdout line by line).
// At the end the console gets what waits for as long as it goes on taking it.
//
// A console gone (a pipe whose reader left, a terminal hung up) takes nothing more. A pipe's
// reader gone ends the program by SIGPIPE where that signal has its default action; where it
// is ignored, a program waiting for its reader ends as at a stop, and one that drops lines
// serves on.
void take_standard_output(WhenConsoleHeld rule);

// The error (EPIPE, EIO) with which the program's standard output went away, 0 while it is
// there: a program whose printing is its work then says so and ends with a failure.
int standard_output_lost();

// A stream with `rule` over the terminal or pipe `fd`, which stays open and in its mode (the
// stream writes through a non-blocking description of its own); nullptr for any other
// descriptor, which it leaves to the usual stream. fclose ends it as the program's end would.
std::FILE* open_standard_output_stream(int fd, WhenConsoleHeld rule);
