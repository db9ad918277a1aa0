/*
 * Runs scripted conversations with TCP clients over loopback, on one background thread that serves
 * one connection at a time. The builder methods only queue actions; Run accepts a client, and
 * Serve reads its request, records it, performs the actions and counts the connection as served.
 * The mutex guards the recorded requests and the served count, which the test's thread reads, and
 * the condition variable announces both changes. The atomic stop flag is looked at between short
 * polls and sleeps. RefusingPort shares the bind helpers but never listens, so clients are turned
 * away.
 */
#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

using clock_type = std::chrono::steady_clock;

// Waits are cut into slices this long so that a stopping server ends soon.
constexpr int slice_ms = 10;

// Reads errno for its text, so it has to run before another call can overwrite the failed call's
// error.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string("loopback server: ") + what + ": " + std::strerror(errno));
}

// A TCP socket bound to 127.0.0.1:port, or -1 with errno set. With `reuse`, a connection
// of a test just before, still in TIME_WAIT, does not keep a fixed port.
int try_bound_loopback_socket(uint16_t port, bool reuse) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (reuse) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    // close may set errno itself, and callers are promised the error of bind.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int bound_loopback_socket(uint16_t port, bool reuse) {
  const int fd = try_bound_loopback_socket(port, reuse);
  if (fd < 0) fail("socket or bind");
  return fd;
}

// After a bind to port 0 only the kernel knows the number it picked; getsockname fetches it, in
// network byte order.
uint16_t port_of(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) < 0) fail("getsockname");
  return ntohs(address.sin_port);
}

// The poll timeout for one slice: with 2000 ms left it is 10, with 4 ms left it is 4, and past the
// deadline it is 0, so poll returns at once. It is never negative, which poll would take as no
// limit.
int milliseconds_until(clock_type::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, slice_ms));
}

bool request_complete(const std::string& got, LoopbackServer::Request form) {
  switch (form) {
    case LoopbackServer::Request::text_line:
      return got.find("\n\n") != std::string::npos;
    case LoopbackServer::Request::telegram:
      return got.size() >= 12;
    case LoopbackServer::Request::until_close:
      // No byte count ends this form: ReadRequest stops at the client's shutdown, an error, its
      // deadline or the server's stop.
      return false;
    case LoopbackServer::Request::none:
      return true;
  }
  return true;
}

}  // namespace

// A later Read replaces the earlier form, while the other builder methods append to the action
// list.
LoopbackServer::Step& LoopbackServer::Step::Read(Request form) {
  request_ = form;
  return *this;
}

LoopbackServer::Step& LoopbackServer::Step::Send(std::string bytes) {
  actions_.push_back({Kind::send, std::move(bytes)});
  return *this;
}

LoopbackServer::Step& LoopbackServer::Step::Pause(milliseconds duration) {
  actions_.push_back({Kind::pause, {}, duration});
  return *this;
}

// Stores the fill byte once, as a one-character string; Perform expands it into blocks, so a large
// count costs no memory here.
LoopbackServer::Step& LoopbackServer::Step::SendBulk(size_t count, char fill) {
  actions_.push_back({Kind::send_bulk, std::string(1, fill), milliseconds(0), count});
  return *this;
}

LoopbackServer::Step& LoopbackServer::Step::SendUrgent(char byte) {
  actions_.push_back({Kind::send_urgent, std::string(1, byte)});
  return *this;
}

LoopbackServer::Step& LoopbackServer::Step::Reset() {
  actions_.push_back({Kind::reset, {}});
  return *this;
}

LoopbackServer::Step& LoopbackServer::Step::Close() {
  actions_.push_back({Kind::close, {}});
  return *this;
}

// Only a fixed port asks for address reuse. The thread starts last, once the listener and port it
// depends on are set.
LoopbackServer::LoopbackServer(std::vector<Step> script, bool repeat, uint16_t port)
    : script_(std::move(script)), repeat_(repeat) {
  listener_ = bound_loopback_socket(port, port != 0);
  if (::listen(listener_, 16) < 0) {
    ::close(listener_);
    fail("listen");
  }
  port_ = port_of(listener_);
  thread_ = std::thread([this] { Run(); });
}

// The listener is closed only after the join, because Run polls it until it sees the flag.
LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool LoopbackServer::WaitForServed(size_t count, milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return served_changed_.wait_for(lock, limit, [&] { return served_ >= count; });
}

bool LoopbackServer::WaitForRequests(size_t count, milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return served_changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void LoopbackServer::Run() {
  size_t next = 0;
  while (!stopping_) {
    if (next == script_.size()) {
      // The thread ends here but the listener stays open, so a later client can still connect
      // through the backlog and then gets no answer.
      if (!repeat_ || script_.empty()) return;
      next = 0;
    }
    pollfd entry{listener_, POLLIN, 0};
    if (::poll(&entry, 1, slice_ms) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Serve(connection, script_[next++]);
  }
}

// The request is announced before the actions, so WaitForRequests can return while a long Pause or
// SendBulk is still running. The served count rises only after the connection is closed.
void LoopbackServer::Serve(int connection, const Step& step) {
  std::string request = ReadRequest(connection, step.request_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(request));
  }
  served_changed_.notify_all();
  bool open = true;
  for (const Step::Action& action : step.actions_) {
    // Leaves open true, so the connection is still closed below.
    if (stopping_) break;
    open = Perform(connection, action);
    if (!open) break;
  }
  if (open) {
    AwaitClientClose(connection);
    ::close(connection);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++served_;
  }
  served_changed_.notify_all();
}

// Returns what arrived, even if incomplete at the deadline. It can also hold more than the form
// asks for: 20 bytes received together for a telegram are all recorded.
std::string LoopbackServer::ReadRequest(int connection, Request form) {
  std::string got;
  const auto deadline = clock_type::now() + request_limit;
  while (!request_complete(got, form) && WaitReadable(connection, deadline)) {
    char buffer[4096];
    const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
    if (received <= 0) break;
    got.append(buffer, static_cast<size_t>(received));
  }
  return got;
}

// Carries out one action; false when the connection is closed afterwards.
bool LoopbackServer::Perform(int connection, const Step::Action& action) {
  const auto deadline = clock_type::now() + hold_limit;
  switch (action.kind) {
    case Step::Kind::send:
    case Step::Kind::send_bulk: {
      const bool bulk = action.kind == Step::Kind::send_bulk;
      const std::string block = bulk ? std::string(65536, action.bytes[0]) : action.bytes;
      size_t left = bulk ? action.count : action.bytes.size();
      size_t offset = 0;
      while (left > 0) {
        // Running out of time or stopping abandons the rest of the bytes but returns true, as the
        // connection is still open for Serve to close.
        if (!WaitWritable(connection, deadline)) break;
        const size_t size = std::min(left, block.size() - offset);
        // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
        // would end the test program.
        const ssize_t sent = ::send(connection, block.data() + offset, size, MSG_NOSIGNAL);
        if (sent < 0) {
          ::close(connection);
          return false;
        }
        left -= static_cast<size_t>(sent);
        // A plain send resumes after the bytes already taken. A bulk block is uniform, so it can
        // restart at 0: for 100000 bytes, a full first send of 65536 leaves 34464 for the next.
        offset = bulk ? 0 : offset + static_cast<size_t>(sent);
      }
      return true;
    }
    case Step::Kind::send_urgent:
      if (::send(connection, action.bytes.data(), 1, MSG_OOB | MSG_NOSIGNAL) < 0) {
        ::close(connection);
        return false;
      }
      return true;
    case Step::Kind::pause: {
      const auto until = clock_type::now() + action.duration;
      while (!stopping_ && clock_type::now() < until) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - clock_type::now());
        std::this_thread::sleep_for(std::min(left, milliseconds(slice_ms)));
      }
      return true;
    }
    case Step::Kind::reset: {
      // Lingering for zero seconds makes close drop unsent data and send a reset instead of the
      // orderly end.
      const linger abort_on_close{1, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
      ::close(connection);
      return false;
    }
    case Step::Kind::close:
      ::close(connection);
      return false;
  }
  return true;
}

// Discards late bytes from the client; the limit covers the whole wait and does not restart with
// each receive.
void LoopbackServer::AwaitClientClose(int connection) {
  const auto deadline = clock_type::now() + hold_limit;
  while (WaitReadable(connection, deadline)) {
    char buffer[4096];
    if (::recv(connection, buffer, sizeof buffer, 0) <= 0) return;
  }
}

// A hang-up or socket error also makes poll return above 0, so true means that recv will not
// block, not that data is there.
bool LoopbackServer::WaitReadable(int fd, clock_type::time_point deadline) const {
  while (!stopping_ && clock_type::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, milliseconds_until(deadline)) > 0) return true;
  }
  return false;
}

bool LoopbackServer::WaitWritable(int fd, clock_type::time_point deadline) const {
  while (!stopping_ && clock_type::now() < deadline) {
    pollfd entry{fd, POLLOUT, 0};
    if (::poll(&entry, 1, milliseconds_until(deadline)) > 0) return true;
  }
  return false;
}

// A failed bind leaves socket_ at -1 and port_ at 0 instead of throwing, so the caller has to ask
// bound().
RefusingPort::RefusingPort(uint16_t port) : socket_(try_bound_loopback_socket(port, port != 0)) {
  if (socket_ >= 0) port_ = port_of(socket_);
}

RefusingPort::~RefusingPort() {
  if (socket_ >= 0) ::close(socket_);
}
