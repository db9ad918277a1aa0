#pragma once

#include <cstdio>

// Opens a regular file for appending and reading ("ab+"), creating it when it is missing.
// Anything else (a named pipe, a device, a folder) gives null, as does a file that cannot be
// opened: a pipe that nobody reads would hold every write, and the program with it. The open
// itself never waits for a pipe's reader.
std::FILE* open_regular_file_for_append(const char* path);
