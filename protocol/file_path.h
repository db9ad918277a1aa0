#pragma once

#include <string>

// Turns a file name as the programs show and take it ("..\scan_data.inc",
// "~\tables\pump.inc") into a path for the file system: every backslash is a
// path separator, and a leading '~' stands for the user's profile folder
// (USERPROFILE, or HOME when that is unset; neither set: kept as it is).
std::string native_path(const char* file_name);

// The folder a leading '~' stands for; empty when neither variable is set.
std::string home_folder();

// The path a file operation opens for a file name: the name as written when a file of that
// name exists (a name holding a backslash, as a file dialog gives it), native_path of it
// otherwise.
std::string file_path_for(const char* file_name);
