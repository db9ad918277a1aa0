/*
 * Maps a file name as shown to a path: a name that exists as written is kept, and any other has
 * its backslashes and leading '~' replaced.
 */
#include "protocol/file_path.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string home_folder() {
  const char* folder = std::getenv("USERPROFILE");
  if (folder == nullptr) folder = std::getenv("HOME");
  return folder == nullptr ? std::string() : std::string(folder);
}

std::string native_path(const char* file_name) {
  if (file_name == nullptr) return std::string();
  std::string path(file_name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (!path.empty() && path[0] == '~') {
    std::string folder = home_folder();
    // Put in after the loop, so backslashes in the profile folder's own path are kept.
    if (!folder.empty()) path.replace(0, 1, folder);
  }
  return path;
}

std::string file_path_for(const char* file_name) {
  if (file_name == nullptr) return std::string();
  std::error_code error;
  // Tested on the unexpanded name, so an existing entry whose name starts with '~' is found first.
  if (file_name[0] != '\0' && std::filesystem::exists(file_name, error)) return file_name;
  return native_path(file_name);
}
