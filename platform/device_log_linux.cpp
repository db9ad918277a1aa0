// The log on a character device: a C library stream (fopencookie) over a line sink, so that a
// terminal that stopped taking bytes never holds the program, and what it could not take is
// counted in the log's own words.

#include "platform/device_log_linux.h"

#include <cstdio>
#include <string>

#include "platform/file_access.h"
#include "platform/line_sink.h"

namespace {

std::string not_written_line(std::size_t lines) {
  char line[64];
  std::snprintf(line, sizeof line, "Log-File: %zu Zeilen nicht geschrieben.\n", lines);
  return line;
}

struct DeviceLog {
  LineSink sink;
  int source;
};

ssize_t write_to_device_log(void* cookie, const char* bytes, std::size_t size) {
  auto* log = static_cast<DeviceLog*>(cookie);
  // A device that failed takes no more lines; they are counted, and the bridge writes on.
  log->sink.Print(log->source, {bytes, size});
  return static_cast<ssize_t>(size);
}

// What the device did not get is named on the console.
int close_device_log(void* cookie) {
  auto* log = static_cast<DeviceLog*>(cookie);
  log->sink.Close();
  const std::size_t lost = log->sink.LinesNotWritten();
  if (lost > 0) std::printf("%s", not_written_line(lost).c_str());
  delete log;
  return 0;
}

LineSink::Rules device_log_rules() {
  LineSink::Rules rules;
  rules.capacity = log_backlog_limit;
  rules.left_out_line = not_written_line;
  return rules;
}

}  // namespace

std::FILE* device_log_stream(int fd) {
  auto* log = new DeviceLog{LineSink(fd, device_log_rules()), 0};
  log->source = log->sink.AddSource();
  const cookie_io_functions_t functions{nullptr, write_to_device_log, nullptr, close_device_log};
  std::FILE* file = ::fopencookie(log, "a", functions);
  if (file == nullptr) {
    delete log;
    return nullptr;
  }
  // Every line goes to the device as it is finished, so the log can be watched live.
  std::setvbuf(file, nullptr, _IOLBF, BUFSIZ);
  return file;
}
