#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/console_output.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"

namespace {

// The stream's cookie is the descriptor itself: nothing to allocate or free.
void* as_cookie(int fd) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)); }
int as_fd(void* cookie) { return static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)); }

ssize_t write_console(void* cookie, const char* bytes, size_t count) {
  const int fd = as_fd(cookie);
  size_t done = 0;
  while (done < count) {
    const ssize_t written = ::write(fd, bytes + done, count - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
      // A console gone (hung up, no reader): the stream notes the error, as for any write.
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    } else if (stop_signal_received()) {
      // What the console did not take is dropped.
      return static_cast<ssize_t>(count);
    } else {
      system_wait_clock().Wait({}, {&fd, 1}, -1);
    }
  }
  return static_cast<ssize_t>(count);
}

int close_console(void* cookie) { return ::close(as_fd(cookie)); }

// A new description of the terminal or pipe that fd is, non-blocking; -1 when the system
// gives none (a terminal held exclusive or another user's, a pipe without reader, no /proc).
int own_description(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

std::FILE* open_console_stream(int fd) {
  struct stat kind {};
  if (::fstat(fd, &kind) != 0 || !(S_ISFIFO(kind.st_mode) || ::isatty(fd))) return nullptr;
  const int own = own_description(fd);
  if (own < 0) return nullptr;
  std::FILE* stream =
      ::fopencookie(as_cookie(own), "w", {nullptr, write_console, nullptr, close_console});
  if (stream == nullptr) {
    ::close(own);
    return nullptr;
  }
  std::setvbuf(stream, nullptr, ::isatty(fd) ? _IOLBF : _IOFBF, BUFSIZ);
  return stream;
}

void take_console_output() {
  std::FILE* console = open_console_stream(STDOUT_FILENO);
  if (console != nullptr) stdout = console;
}
