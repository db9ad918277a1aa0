#pragma once

// Files for every program: the names and whole-file reading of protocol/file_names.h, and
// what needs the system besides: the program's own folder and the log that lines are
// appended to.

#include <cstddef>
#include <cstdio>
#include <string>

#include "protocol/file_names.h"

// The running program's file, as /proc/self/exe names it, and its folder with a trailing '/';
// both empty when the link cannot be read.
std::string program_path();
std::string program_folder();

// Opens a log to append lines to (a stream "ab+" as the C library gives it), creating a
// missing file. A regular file, or a character device: /dev/null, a terminal to watch the
// log on. A pipe, a socket, a folder or a block device gives null, as does a target that
// cannot be opened; the open never waits for a pipe's reader.
//
// Writing to a device never waits: what the device does not take at once (a terminal whose
// reader stopped it with Ctrl+S) waits in the stream, up to log_backlog_limit bytes, and goes
// out as soon as the device takes it again. Lines beyond that are dropped and counted; in their place the log
// gets the line "Log-File: %u Zeilen nicht geschrieben.\n" once there is room again, and a
// close that leaves lines behind prints that line on standard output. A device that fails
// (a terminal that hung up) takes no more lines; they are counted the same way.
std::FILE* open_log_to_append(const std::string& path);
inline constexpr std::size_t log_backlog_limit = 1u << 20;
