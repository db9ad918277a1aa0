// The name rule: string work over the folder for '~' and a test for existing files.

#include "protocol/file_names.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string home_folder() {
  const char* folder = std::getenv("USERPROFILE");
  if (folder == nullptr) folder = std::getenv("HOME");
  return folder == nullptr ? std::string() : std::string(folder);
}

std::string path_for_name(const std::string& name, const std::string& home,
                          const std::function<bool(const std::string&)>& names_a_file) {
  std::string path = name;
  // Done before the file test, so that the test sees the expanded path; backslashes in the home
  // folder itself then pass through the loop below as well.
  if (!path.empty() && path[0] == '~' && !home.empty()) path.replace(0, 1, home);
  if (path.empty() || names_a_file(path)) return path;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

namespace {

bool names_an_existing_file(const std::string& path) {
  std::error_code error;
  // With the error code passed, a failed lookup throws nothing and counts as no such file; a
  // folder does count as existing.
  return std::filesystem::exists(path, error);
}

}  // namespace

std::string file_path_for(const char* name) {
  if (name == nullptr) return std::string();
  return path_for_name(name, home_folder(), names_an_existing_file);
}

std::string file_path_keeping_tilde(const char* name) {
  if (name == nullptr) return std::string();
  // An empty home switches the expansion off, so the environment is not read here.
  return path_for_name(name, std::string(), names_an_existing_file);
}
