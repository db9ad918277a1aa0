#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/device_log_linux.h"
#include "platform/file_access.h"

namespace {

// A log goes to a file or to a device that takes lines as they come (/dev/null, a
// terminal); a pipe or a socket would hold the program once nobody reads it, and a block
// device is a disk, no log.
bool is_log_target(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode); }

// Opens without waiting for a pipe's other end, and without making a terminal the
// program's controlling terminal; keeps the descriptor only when it names a log target.
// -1 otherwise.
int open_log_target(const std::string& path, mode_t& mode) {
  const int fd =
      ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !is_log_target(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  mode = status.st_mode;
  return fd;
}

// A regular file's writes go on as the file system allows; the flag only kept the open from
// waiting.
void make_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

}  // namespace

std::FILE* open_log_to_append(const std::string& path) {
  mode_t mode = 0;
  const int fd = open_log_target(path, mode);
  if (fd < 0) return nullptr;
  if (S_ISCHR(mode)) return device_log_stream(fd);
  make_blocking(fd);
  std::FILE* file = ::fdopen(fd, "ab+");
  if (file == nullptr) ::close(fd);
  return file;
}
