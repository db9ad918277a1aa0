#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/standard_output.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"

namespace {

// What waits for the console at the most: a busy bridge's lines for some seconds.
constexpr std::size_t queue_capacity = 16 * 1024;
// The most one write hands the console.
constexpr std::size_t write_chunk = 4096;

// The queue between the printing threads and the console, and the thread that writes it out.
// Only that thread writes to the console, so the bytes keep their order.
class ConsoleQueue {
 public:
  ConsoleQueue(int fd, WhenConsoleHeld rule) : fd_(fd), rule_(rule) {
    // The writer takes no signals: a stop signal goes to the threads that wait for it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    writer_ = std::thread([this] { WriteOut(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  ssize_t Print(std::string_view bytes);
  // Lets the writer write what waits as the rule allows at the end: in full (or until a
  // stop) when waiting for the reader, else what the console takes at once. Every print
  // after the first drain drains as well.
  void Drain();
  // Drains, ends the writer and closes the description.
  void Close();

 private:
  void QueueLines(std::string_view bytes);
  void QueueLine(std::string_view line);
  void QueueWaiting(std::string_view bytes, std::unique_lock<std::mutex>& lock);
  void QueueLeftOutCount();
  // The line counting the lines left out, empty while none were.
  std::string LeftOutLine() const;
  bool Stopped() const;

  void WriteOut();
  // One write of the queue's head; false when the console takes nothing now.
  bool WriteHead(std::unique_lock<std::mutex>& lock);
  void WaitForWork(std::unique_lock<std::mutex>& lock);

  const int fd_;
  const WhenConsoleHeld rule_;
  WakeEvent wake_;  // more to write, a drain asked for, or the end

  std::mutex mutex_;
  std::condition_variable changed_;  // room in the queue, a drain done, a stop seen
  std::string queue_;                // bytes for the console, oldest first
  std::string line_;                 // drop_lines: the line being printed, until its end
  std::size_t left_out_ = 0;         // drop_lines: lines left out since the console last took one
  bool stop_seen_ = false;           // wait_for_reader: the writer saw a stop
  bool failed_ = false;              // the console is gone (hung up, no reader)
  bool ending_ = false;
  int refused_in_a_row_ = 0;  // writes the console refused since it last took one
  std::uint64_t drains_asked_ = 0;
  std::uint64_t drains_done_ = 0;
  std::thread writer_;
};

bool ConsoleQueue::Stopped() const { return stop_seen_ || stop_signal_received(); }

ssize_t ConsoleQueue::Print(std::string_view bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (failed_) return -1;
  const bool was_empty = queue_.empty();
  if (rule_ == WhenConsoleHeld::drop_lines)
    QueueLines(bytes);
  else
    QueueWaiting(bytes, lock);
  if (was_empty && !queue_.empty()) wake_.Signal();
  const bool at_end = drains_asked_ > 0;
  lock.unlock();
  // Printed on the way out, after the end's drain (a destructor's line).
  if (at_end) Drain();
  return static_cast<ssize_t>(bytes.size());
}

void ConsoleQueue::QueueLines(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      line_.append(bytes);
      // A line longer than the queue is taken as it stands.
      if (line_.size() >= queue_capacity) {
        QueueLine(line_);
        line_.clear();
      }
      return;
    }
    line_.append(bytes.substr(0, end + 1));
    bytes.remove_prefix(end + 1);
    QueueLine(line_);
    line_.clear();
  }
}

std::string ConsoleQueue::LeftOutLine() const {
  if (left_out_ == 0) return {};
  char count[64];
  std::snprintf(count, sizeof count, left_out_line_format, left_out_, left_out_ == 1 ? "" : "s");
  return count;
}

void ConsoleQueue::QueueLine(std::string_view line) {
  const std::string count = LeftOutLine();
  if (queue_.size() + count.size() + line.size() > queue_capacity) {
    ++left_out_;
    return;
  }
  queue_.append(count);
  queue_.append(line);
  left_out_ = 0;
}

void ConsoleQueue::QueueLeftOutCount() {
  if (!queue_.empty()) return;
  queue_.append(LeftOutLine());
  left_out_ = 0;
}

void ConsoleQueue::QueueWaiting(std::string_view bytes, std::unique_lock<std::mutex>& lock) {
  while (!bytes.empty() && !failed_) {
    const std::size_t room = queue_capacity - queue_.size();
    if (room == 0) {
      if (Stopped()) return;  // what the console did not take is dropped
      wake_.Signal();
      changed_.wait(lock);
      continue;
    }
    const std::size_t taken = std::min(room, bytes.size());
    queue_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
  }
}

void ConsoleQueue::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (rule_ == WhenConsoleHeld::drop_lines && !line_.empty()) {
    QueueLine(line_);
    line_.clear();
  }
  const std::uint64_t ticket = ++drains_asked_;
  wake_.Signal();
  changed_.wait(lock, [&] { return drains_done_ >= ticket; });
}

void ConsoleQueue::Close() {
  Drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.Signal();
  writer_.join();
  ::close(fd_);
}

bool ConsoleQueue::WriteHead(std::unique_lock<std::mutex>& lock) {
  const std::string head = queue_.substr(0, write_chunk);
  lock.unlock();
  const ssize_t written = ::write(fd_, head.data(), head.size());
  const int error = errno;
  lock.lock();
  if (written > 0) {
    refused_in_a_row_ = 0;
    queue_.erase(0, static_cast<std::size_t>(written));
    if (rule_ == WhenConsoleHeld::drop_lines) QueueLeftOutCount();
    changed_.notify_all();
    return true;
  }
  if (written < 0 && error != EAGAIN && error != EINTR) {
    // A console gone (hung up, no reader): what waits is lost, and the stream reports it.
    failed_ = true;
    queue_.clear();
    changed_.notify_all();
    return true;
  }
  if (written < 0 && error == EINTR) return true;
  ++refused_in_a_row_;
  return false;
}

// Waits for room at the console (while bytes wait), for more to write, or for a stop that
// frees the printers waiting for room. A terminal does not always wake a writer when room
// comes back, nor always have room when it says so: while bytes wait, the writer looks again
// after a second, and after a refusal despite room after a short pause instead of at once.
void ConsoleQueue::WaitForWork(std::unique_lock<std::mutex>& lock) {
  const bool watch_stop = rule_ == WhenConsoleHeld::wait_for_reader && !stop_seen_;
  const bool bytes_wait = !queue_.empty() && !failed_;
  const bool refused_despite_room = refused_in_a_row_ > 1;
  pollfd watched[3] = {{wake_.fd(), POLLIN, 0},
                       {bytes_wait && !refused_despite_room ? fd_ : -1, POLLOUT, 0},
                       {watch_stop ? stop_signal_fd() : -1, POLLIN, 0}};
  const int timeout_ms = !bytes_wait ? -1 : refused_despite_room ? 20 : 1000;
  lock.unlock();
  ::poll(watched, 3, timeout_ms);
  if (refused_despite_room) refused_in_a_row_ = 1;
  wake_.Clear();
  lock.lock();
  if (watch_stop && (watched[2].revents & POLLIN) != 0) {
    stop_seen_ = true;
    changed_.notify_all();
  }
}

void ConsoleQueue::WriteOut() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    // Writes while the console takes bytes.
    while (!queue_.empty() && !failed_ && WriteHead(lock)) {
    }
    if (drains_done_ < drains_asked_) {
      // A drain ends when all is written, the console is gone, or it may not wait: by the
      // rule, or after a stop.
      const bool may_wait = rule_ == WhenConsoleHeld::wait_for_reader && !Stopped();
      if (queue_.empty() || failed_ || !may_wait) {
        drains_done_ = drains_asked_;
        changed_.notify_all();
      }
    }
    if (!ending_) WaitForWork(lock);
  }
}

// The stream's cookie is the queue.
ssize_t print_to_console(void* cookie, const char* bytes, size_t count) {
  return static_cast<ConsoleQueue*>(cookie)->Print({bytes, count});
}

int close_console(void* cookie) {
  auto* queue = static_cast<ConsoleQueue*>(cookie);
  queue->Close();
  delete queue;
  return 0;
}

// A new description of the terminal or pipe that fd is, non-blocking; -1 when the system
// gives none (a terminal held exclusive or another user's, a pipe without reader, no /proc).
int own_description(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// The program's own stdout and, for a program that serves a line, stderr: they live until
// the process ends.
ConsoleQueue* standard_output_queue = nullptr;
ConsoleQueue* standard_error_queue = nullptr;

// At the end, stdio's own buffers first, then what waits as the rule allows.
void drain_standard_output() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (standard_output_queue != nullptr) standard_output_queue->Drain();
  if (standard_error_queue != nullptr) standard_error_queue->Drain();
}

std::FILE* open_stream(int fd, WhenConsoleHeld rule, ConsoleQueue** queue_of_stream) {
  struct stat kind {};
  if (::fstat(fd, &kind) != 0 || !(S_ISFIFO(kind.st_mode) || ::isatty(fd))) return nullptr;
  const int own = own_description(fd);
  if (own < 0) return nullptr;
  auto* queue = new ConsoleQueue(own, rule);
  std::FILE* stream =
      ::fopencookie(queue, "w", {nullptr, print_to_console, nullptr, close_console});
  if (stream == nullptr) {
    queue->Close();
    delete queue;
    return nullptr;
  }
  std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
  if (queue_of_stream != nullptr) *queue_of_stream = queue;
  return stream;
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
  return open_stream(fd, rule, nullptr);
}

void take_standard_output(WhenConsoleHeld rule) {
  open_closed_standard_descriptors();
  std::FILE* console = open_stream(STDOUT_FILENO, rule, &standard_output_queue);
  if (console != nullptr)
    stdout = console;
  else
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A warning of a library (the window toolkit's) goes to the same console and must not
  // hold up the line either.
  if (rule == WhenConsoleHeld::drop_lines) {
    std::FILE* errors = open_stream(STDERR_FILENO, rule, &standard_error_queue);
    if (errors != nullptr) stderr = errors;
  }
  if (standard_output_queue != nullptr || standard_error_queue != nullptr)
    std::atexit(drain_standard_output);
}
