#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/line_sink.h"
#include "platform/standard_output.h"
#include "platform/stop_signal.h"

namespace {

// What waits for the console at the most: a busy bridge's lines for some seconds.
constexpr std::size_t console_capacity = 16 * 1024;

std::string left_out_line(std::size_t lines) {
  char line[64];
  std::snprintf(line, sizeof line, "... %zu line%s left out\n", lines, lines == 1 ? "" : "s");
  return line;
}

// The error that took the program's standard output away, 0 while it is there.
std::atomic<int> standard_output_error{0};

// A pipe's reader gone does what the kernel's SIGPIPE does at its disposition: at the default
// the program ends by it, as every program that printed into such a pipe always did. The
// signal may wait blocked in this thread, or never have come (the writer saw the reader go).
void raise_broken_pipe() {
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
  raise(SIGPIPE);
}

// A program whose printing is its work has nothing left to do once its output has nowhere to
// go: its loops end as at a stop, and it says why at the end.
void on_console_gone(int error, WhenConsoleHeld rule, bool carries_standard_output) {
  if (error == EPIPE) raise_broken_pipe();
  if (!carries_standard_output) return;
  standard_output_error.store(error);
  if (rule == WhenConsoleHeld::wait_for_reader) note_stop_signal();
}

// One stream over a sink: the sink may carry standard output and standard error together.
struct ConsoleStream {
  LineSink* sink;
  int source;
  bool owns_sink;
};

ssize_t print_to_console(void* cookie, const char* bytes, size_t count) {
  auto* stream = static_cast<ConsoleStream*>(cookie);
  if (stream->sink->Print(stream->source, {bytes, count})) return static_cast<ssize_t>(count);
  errno = EPIPE;
  return -1;
}

int close_console(void* cookie) {
  auto* stream = static_cast<ConsoleStream*>(cookie);
  if (stream->owns_sink) delete stream->sink;
  delete stream;
  return 0;
}

// A new description of the terminal or pipe that fd is, non-blocking, so that the shell's
// descriptor keeps its mode; -1 for a file or a socket (which never hold a printer for long,
// and whose offset a file shares with the shell's other descriptors of it), or where the
// system gives none (a terminal held exclusive, a pipe without reader, no /proc).
int own_description(int fd) {
  struct stat kind {};
  if (::fstat(fd, &kind) != 0 || !(S_ISFIFO(kind.st_mode) || ::isatty(fd))) return -1;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

LineSink* new_console_sink(int own, WhenConsoleHeld rule, bool carries_standard_output) {
  LineSink::Rules rules;
  rules.capacity = console_capacity;
  rules.waits_for_room = rule == WhenConsoleHeld::wait_for_reader;
  rules.passes_unfinished_lines = rule == WhenConsoleHeld::wait_for_reader;
  rules.left_out_line = left_out_line;
  rules.on_gone = [rule, carries_standard_output](int error) {
    on_console_gone(error, rule, carries_standard_output);
  };
  return new LineSink(own, std::move(rules));
}

// A stream over `sink`; `kept`, when given, keeps its cookie for a stream never closed.
std::FILE* stream_over(LineSink* sink, bool owns_sink, ConsoleStream** kept = nullptr) {
  auto* stream = new ConsoleStream{sink, sink->AddSource(), owns_sink};
  std::FILE* file = ::fopencookie(stream, "w", {nullptr, print_to_console, nullptr, close_console});
  if (file == nullptr) {
    delete stream;
    return nullptr;
  }
  std::setvbuf(file, nullptr, _IOLBF, BUFSIZ);
  if (kept != nullptr) *kept = stream;
  return file;
}

// Whether two descriptors are one console: the same terminal or the same pipe.
bool same_console(int one, int other) {
  struct stat first {};
  struct stat second {};
  return ::fstat(one, &first) == 0 && ::fstat(other, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The program's consoles and their streams: they live until the process ends, as does all
// their end uses.
LineSink* standard_output_sink = nullptr;
LineSink* standard_error_sink = nullptr;
ConsoleStream* standard_output_stream = nullptr;
ConsoleStream* standard_error_stream = nullptr;

// At the end, stdio's own buffers first, then what waits, as the rule allows.
void end_standard_output() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (standard_output_sink != nullptr) standard_output_sink->End();
  if (standard_error_sink != nullptr && standard_error_sink != standard_output_sink)
    standard_error_sink->End();
}

}  // namespace

void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one itself.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

std::FILE* open_standard_output_stream(int fd, WhenConsoleHeld rule) {
  const int own = own_description(fd);
  if (own < 0) return nullptr;
  LineSink* sink = new_console_sink(own, rule, false);
  std::FILE* stream = stream_over(sink, true);
  if (stream == nullptr) delete sink;
  return stream;
}

void take_standard_output(WhenConsoleHeld rule) {
  open_closed_standard_descriptors();
  // The stop signal's event is made now, before the end is registered: it lives as long.
  stop_signal_fd();
  const int own_output = own_description(STDOUT_FILENO);
  if (own_output >= 0) standard_output_sink = new_console_sink(own_output, rule, true);
  if (standard_output_sink != nullptr && same_console(STDOUT_FILENO, STDERR_FILENO)) {
    standard_error_sink = standard_output_sink;
  } else {
    const int own_error = own_description(STDERR_FILENO);
    if (own_error >= 0) standard_error_sink = new_console_sink(own_error, rule, false);
  }
  if (standard_output_sink != nullptr) {
    if (std::FILE* output = stream_over(standard_output_sink, false, &standard_output_stream))
      stdout = output;
  } else {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
  }
  // Standard error is written line by line: a line waits for its end, as on any console that
  // a second stream shares, and what ends a line goes out at once.
  if (standard_error_sink != nullptr) {
    if (std::FILE* errors = stream_over(standard_error_sink, false, &standard_error_stream))
      stderr = errors;
  }
  if (standard_output_sink != nullptr || standard_error_sink != nullptr)
    std::atexit(end_standard_output);
}

int standard_output_lost() { return standard_output_error.load(); }
