#pragma once

#include <cstdio>

// Standard output of a console program whose console may stop taking it (a terminal held with
// Ctrl+S, a pipe whose reader stalls, a remote session that hangs): a write that finds no
// room waits for room or a stop; once a stop was noted the console gets what it takes at once
// and the rest is dropped, so that no thread stays held in a console write after a stop.
// The descriptor that the shell shares keeps its mode: the stream writes through a
// non-blocking description of the terminal or pipe of this process's own.

// Makes stdout such a stream over descriptor 1, line by line on a terminal and buffered
// elsewhere, as the C library would have it. A file, a socket, or a console that gives no
// description of its own keeps the usual stdout. Called first in main, before any output.
void take_console_output();

// A stream with those rules over the terminal or pipe `fd`, which stays open and in its mode;
// nullptr for any other descriptor, which it leaves to the usual stream.
std::FILE* open_console_stream(int fd);
