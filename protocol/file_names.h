#pragma once

// File names as every program shows and takes them, and reading whole files: standard
// library only, so that the protocol core reads its scan tables through the same rule as the
// programs read theirs. The platform layer's file_access.h adds what needs the system.
//
// A file name as the programs show and take it ("..\scan_data.inc", "~\tables\pump.inc")
// becomes a path in three steps:
//   1. a leading '~' stands for the user's profile folder (USERPROFILE, or HOME where that is
//      unset; neither set: the '~' stays);
//   2. a name that names an existing file as written is used as written (a file dialog may
//      give a name that holds a backslash);
//   3. otherwise every backslash is a path separator.
// Examples, with HOME=/home/u and no file named with a backslash:
//   "..\scan_data.inc"   -> "../scan_data.inc"
//   "~\tables\pump.inc"  -> "/home/u/tables/pump.inc"
//   "logs\a.log"         -> "logs\a.log" when a file of that very name exists

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The folder a leading '~' stands for; empty when neither variable is set.
std::string home_folder();

// The rule above for a name, given the folder for '~' (empty: no expansion) and a test
// whether a path names an existing file.
std::string path_for_name(const std::string& name, const std::string& home,
                          const std::function<bool(const std::string&)>& names_a_file);

// The rule above on the running system; "" for no name.
std::string file_path_for(const char* name);
// The same with a leading '~' taken literally, for callers whose own rule expands it or not.
std::string file_path_keeping_tilde(const char* name);

// Whether the path names a regular file.
bool names_a_regular_file(const std::string& path);

// Opens a regular file to read, binary; null for anything else (a folder, a device, a pipe)
// and for a file that cannot be opened. What the path names is looked at before the open, so
// that a device or a pipe is never opened (a serial port's open alone would change its modem
// lines, a pipe's would wait for a writer).
std::FILE* open_regular_file_to_read(const std::string& path);

// The size of an open file, found by seeking to its end; the file is left at its start.
// -1 when either seek fails.
long open_file_size(std::FILE* file);

// Reads `size` bytes into `buffer` in pieces of at most `piece_size` bytes; false when a
// piece comes back short, so that not all bytes arrived.
bool read_file_pieces(std::FILE* file, void* buffer, std::size_t size, std::size_t piece_size);

// The bytes of a whole regular file, read in pieces of at most `piece_size`, followed by one
// NUL byte. False (and `text` empty) when the path names no regular file, the file is empty,
// its size cannot be had, or not all its bytes arrive.
bool read_whole_file(const std::string& path, std::size_t piece_size, std::vector<char>& text);
