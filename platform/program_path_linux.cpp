/*
 * Reads the running executable's path from /proc and derives its folder, slash included.
 */
#include <limits.h>
#include <unistd.h>

#include "platform/file_access.h"

std::string program_path() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the returned length bounds the string.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

std::string program_folder() {
  const std::string program = program_path();
  const std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}
