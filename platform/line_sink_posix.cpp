#include "platform/line_sink.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/stop_signal.h"

namespace {

// While bytes wait, a descriptor that never said it had room is looked at again after this:
// a terminal does not always wake its writer when room comes back.
constexpr int look_again_ms = 1000;
// The first pause after a write refused despite room; it doubles up to look_again_ms.
constexpr int first_retry_ms = 20;

// The lines in a piece of text; an unfinished last line counts as one.
std::size_t lines_in(std::string_view text) {
  if (text.empty()) return 0;
  const auto ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return ends + (text.back() == '\n' ? 0 : 1);
}

}  // namespace

LineSink::LineSink(int fd, Rules rules) : fd_(fd), rules_(std::move(rules)) {
  // The writer takes no signal but SIGPIPE, which a write into a pipe without reader sends
  // the writing thread: a stop signal goes to the threads that wait for it.
  sigset_t all_but_pipe;
  sigset_t before;
  sigfillset(&all_but_pipe);
  sigdelset(&all_but_pipe, SIGPIPE);
  pthread_sigmask(SIG_SETMASK, &all_but_pipe, &before);
  writer_ = std::thread([this] { WriteOut(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // Named, so that a look at the program's threads (top -H, /proc) tells it apart.
  pthread_setname_np(writer_.native_handle(), line_writer_name);
}

LineSink::~LineSink() { Close(); }

int LineSink::AddSource() {
  std::lock_guard<std::mutex> lock(mutex_);
  unfinished_.emplace_back();
  return static_cast<int>(unfinished_.size() - 1);
}

bool LineSink::Print(int source, std::string_view text) {
  Lock lock(mutex_);
  std::string& unfinished = unfinished_[static_cast<std::size_t>(source)];
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      unfinished.append(text);
      if (rules_.passes_unfinished_lines) {
        const std::string unit = std::move(unfinished);
        unfinished.clear();
        Take(unit, lock);
      }
      break;
    }
    unfinished.append(text.substr(0, end + 1));
    text.remove_prefix(end + 1);
    const std::string unit = std::move(unfinished);
    unfinished.clear();
    Take(unit, lock);
  }
  const bool written_after_end = ended_ && !queue_.empty();
  const bool gone = gone_;
  lock.unlock();
  // A line printed on the way out, after the end (a destructor's).
  if (written_after_end) End();
  return !gone;
}

// One line, or an unfinished piece of one, into the descriptor or the queue. A piece that
// continues a line already taken is always kept, so that no line is cut.
void LineSink::Take(std::string_view unit, Lock& lock) {
  for (;;) {
    if (gone_) {
      if (!line_open_) ++lines_lost_;
      line_open_ = unit.back() != '\n';
      return;
    }
    const bool continues = line_open_;
    const std::string count =
        !continues && left_out_ > 0 ? rules_.left_out_line(left_out_) : std::string();
    std::string text = count;
    text.append(unit);
    const bool was_empty = queue_.empty();
    bool kept = false;
    if (was_empty) {
      const std::size_t written = WriteNow(text);
      if (gone_) continue;
      if (written > 0 || continues) {
        queue_.append(text, written);
        kept = true;
      }
    }
    if (!kept && (continues || queue_.size() + text.size() <= rules_.capacity)) {
      queue_.append(text);
      kept = true;
    }
    if (kept) {
      if (!count.empty()) left_out_ = 0;
      line_open_ = unit.back() != '\n';
      if (was_empty && !queue_.empty()) wake_.Signal();
      return;
    }
    if (rules_.waits_for_room && !Stopped()) {
      changed_.wait(lock);
      continue;
    }
    ++left_out_;
    return;
  }
}

std::size_t LineSink::WriteNow(std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd_, text.data() + done, text.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Gone(errno);
    break;
  }
  if (done > 0) {
    last_progress_ = Clock::now();
    trust_room_ = true;
    retry_ms_ = 0;
    changed_.notify_all();
  }
  return done;
}

void LineSink::WriteQueued() {
  if (queue_.empty() || gone_) return;
  const std::size_t written = WriteNow(queue_);
  queue_.erase(0, written);
  // Refused where it said it had room, or again after a pause for that: the pause grows.
  if (written == 0 && (room_said_ || !trust_room_) && !gone_) {
    trust_room_ = false;
    retry_ms_ = std::min(retry_ms_ == 0 ? first_retry_ms : retry_ms_ * 2, look_again_ms);
  }
  room_said_ = false;
}

void LineSink::Gone(int error) {
  if (gone_) return;
  gone_ = true;
  lines_lost_ += lines_in(queue_);
  queue_.clear();
  changed_.notify_all();
  if (rules_.on_gone) rules_.on_gone(error);
}

bool LineSink::Stopped() const { return stop_seen_ || stop_signal_received(); }

bool LineSink::EndMayWait() const { return rules_.waits_for_room && !Stopped(); }

void LineSink::FinishEndIfDone() {
  if (ends_done_ == ends_asked_) return;
  const bool all_written = queue_.empty() && left_out_ == 0;
  const bool gave_up = !EndMayWait() && Clock::now() - last_progress_ >= end_patience;
  if (all_written || gone_ || gave_up) {
    ends_done_ = ends_asked_;
    changed_.notify_all();
  }
}

void LineSink::End() {
  Lock lock(mutex_);
  for (std::string& unfinished : unfinished_) {
    if (unfinished.empty()) continue;
    const std::string unit = std::move(unfinished);
    unfinished.clear();
    Take(unit, lock);
  }
  // The end's patience runs from the first end: a later one gives up at once where the
  // descriptor took nothing since.
  if (!ended_) last_progress_ = Clock::now();
  ended_ = true;
  const std::uint64_t ticket = ++ends_asked_;
  wake_.Signal();
  changed_.wait(lock, [&] { return ends_done_ >= ticket; });
}

void LineSink::Close() {
  if (!writer_.joinable()) return;
  End();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.Signal();
  writer_.join();
  ::close(fd_);
}

std::size_t LineSink::LinesNotWritten() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_lost_ + left_out_ + lines_in(queue_);
}

// Waits for room (while bytes wait), for more to write, for the end's time to run out, for a
// stop that frees the printers waiting for room, or for the descriptor to go (a pipe's
// reader leaving shows as an error on it, also while nothing waits).
void LineSink::Wait(Lock& lock) {
  const bool bytes_wait = !queue_.empty() && !gone_;
  const bool watch_stop = rules_.waits_for_room && !stop_seen_;
  const short room = bytes_wait && trust_room_ ? POLLOUT : 0;
  pollfd watched[3] = {{wake_.fd(), POLLIN, 0},
                       {gone_ ? -1 : fd_, room, 0},
                       {watch_stop ? stop_signal_fd() : -1, POLLIN, 0}};
  int timeout_ms = -1;
  if (bytes_wait) timeout_ms = trust_room_ ? look_again_ms : retry_ms_;
  if (ends_done_ < ends_asked_ && !EndMayWait()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        last_progress_ + end_patience - Clock::now());
    const int left_ms = static_cast<int>(std::max<long long>(left.count(), 0) + 1);
    timeout_ms = timeout_ms < 0 ? left_ms : std::min(timeout_ms, left_ms);
  }
  lock.unlock();
  ::poll(watched, 3, timeout_ms);
  wake_.Clear();
  lock.lock();
  if ((watched[1].revents & POLLOUT) != 0) room_said_ = true;
  if (!gone_ && (watched[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
    Gone((watched[1].revents & POLLERR) != 0 ? EPIPE : EIO);
  if (watch_stop && (watched[2].revents & POLLIN) != 0) {
    stop_seen_ = true;
    last_progress_ = Clock::now();
    changed_.notify_all();
  }
}

void LineSink::WriteOut() {
  Lock lock(mutex_);
  while (!closing_) {
    WriteQueued();
    // Once all that waited is written, the count of what was left out goes out by itself.
    if (queue_.empty() && left_out_ > 0 && !line_open_ && !gone_) {
      queue_ = rules_.left_out_line(left_out_);
      left_out_ = 0;
      continue;
    }
    FinishEndIfDone();
    if (!closing_) Wait(lock);
  }
}
