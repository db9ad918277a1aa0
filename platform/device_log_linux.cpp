// The log on a character device: a C library stream (fopencookie) whose writes go to the
// non-blocking descriptor through a backlog, so that a terminal that stopped taking bytes
// never holds the program.

#include "platform/device_log_linux.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>
#include <string_view>

#include "platform/file_access.h"

namespace {

// The lines in a piece of log text; an unfinished last line counts as one.
unsigned lines_in(std::string_view text) {
  if (text.empty()) return 0;
  const auto ends = std::count(text.begin(), text.end(), '\n');
  return static_cast<unsigned>(ends) + (text.back() == '\n' ? 0u : 1u);
}

std::string dropped_lines_note(unsigned lines) {
  char note[64];
  std::snprintf(note, sizeof note, "Log-File: %u Zeilen nicht geschrieben.\n", lines);
  return note;
}

// A piece of the backlog: log text, or the note for lines dropped before it.
struct Piece {
  std::string text;
  bool note;
  unsigned noted_lines;  // the lines a note stands for
};

class DeviceLog {
 public:
  explicit DeviceLog(int fd) : fd_(fd) {}
  ~DeviceLog() { ::close(fd_); }
  DeviceLog(const DeviceLog&) = delete;
  DeviceLog& operator=(const DeviceLog&) = delete;

  // Takes every byte: what the device does not take now waits, or is counted as dropped.
  // The first text kept after dropped lines is preceded by the note that counts them.
  void Write(std::string_view text) {
    if (failed_) {
      dropped_lines_ += lines_in(text);
      return;
    }
    Flush();
    const std::string note = dropped_lines_ > 0 ? dropped_lines_note(dropped_lines_) : "";
    if (backlog_bytes_ + note.size() + text.size() > log_backlog_limit) {
      dropped_lines_ += lines_in(text);
      return;
    }
    if (!note.empty()) Queue(Piece{note, true, dropped_lines_});
    dropped_lines_ = 0;
    Queue(Piece{std::string(text), false, 0});
    Flush();
  }

  // One last try; lines that are still waiting, or were dropped, are named on the console.
  void Close() {
    Flush();
    const unsigned lost = dropped_lines_ + WaitingLines();
    if (lost > 0) std::printf("%s", dropped_lines_note(lost).c_str());
  }

 private:
  void Queue(Piece piece) {
    backlog_bytes_ += piece.text.size();
    backlog_.push_back(std::move(piece));
  }

  // Hands the device as much of the backlog as it takes without waiting. A device that
  // fails (a terminal that hung up, a full device) takes nothing more: what waits and what
  // follows is counted as dropped.
  void Flush() {
    while (!backlog_.empty()) {
      const std::string& text = backlog_.front().text;
      const ssize_t written =
          ::write(fd_, text.data() + front_written_, text.size() - front_written_);
      if (written > 0) {
        front_written_ += static_cast<std::size_t>(written);
        backlog_bytes_ -= static_cast<std::size_t>(written);
        if (front_written_ == text.size()) {
          backlog_.pop_front();
          front_written_ = 0;
        }
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
      } else {
        failed_ = true;
        dropped_lines_ += WaitingLines();
        backlog_.clear();
        backlog_bytes_ = 0;
        front_written_ = 0;
      }
    }
  }

  // The log lines in the backlog, a note counting as the lines it names.
  unsigned WaitingLines() const {
    unsigned lines = 0;
    for (std::size_t n = 0; n < backlog_.size(); ++n) {
      const Piece& piece = backlog_[n];
      const std::size_t written = n == 0 ? front_written_ : 0;
      lines +=
          piece.note ? piece.noted_lines : lines_in(std::string_view(piece.text).substr(written));
    }
    return lines;
  }

  int fd_;
  std::deque<Piece> backlog_;
  std::size_t backlog_bytes_ = 0;
  std::size_t front_written_ = 0;  // of the first piece
  unsigned dropped_lines_ = 0;
  bool failed_ = false;
};

ssize_t write_to_device_log(void* cookie, const char* bytes, std::size_t size) {
  static_cast<DeviceLog*>(cookie)->Write(std::string_view(bytes, size));
  return static_cast<ssize_t>(size);
}

int close_device_log(void* cookie) {
  auto* log = static_cast<DeviceLog*>(cookie);
  log->Close();
  delete log;
  return 0;
}

}  // namespace

std::FILE* device_log_stream(int fd) {
  auto* log = new DeviceLog(fd);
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
