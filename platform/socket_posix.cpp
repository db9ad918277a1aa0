#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "platform/socket_layer.h"
#include "platform/wait_clock.h"

namespace {

thread_local int thread_socket_error = 0;

int succeeding_call() { return 0; }

socket_layer_call start_call = succeeding_call;
socket_layer_call stop_call = succeeding_call;

// Records the failing call's errno as the thread's socket error.
int failed() {
  thread_socket_error = winsock_code_of_errno(errno);
  return socket_error_result;
}

int result_of(long result) { return result < 0 ? failed() : static_cast<int>(result); }

sockaddr_in sockaddr_of(const socket_address_ipv4& address) {
  sockaddr_in native{};
  native.sin_family = address.family;
  native.sin_port = address.port;
  native.sin_addr.s_addr = address.address;
  return native;
}

socket_cancel_check blocking_cancel = nullptr;
constexpr int cancel_check_ms = 100;

bool is_blocking(socket_handle handle) {
  const int flags = ::fcntl(handle, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

// Waits on a blocking socket until `events` (or an error) come, checking for a cancel
// meanwhile; false, with errno EINTR, when the call is cancelled. Without a check, or on a
// non-blocking socket, there is nothing to wait for here.
bool wait_unless_cancelled(socket_handle handle, short events) {
  if (blocking_cancel == nullptr || !is_blocking(handle)) return true;
  WaitClock& clock = system_wait_clock();
  const int sockets[] = {handle};
  const std::span<const int> none;
  const bool for_input = events == POLLIN;
  for (;;) {
    if (blocking_cancel()) {
      errno = EINTR;
      return false;
    }
    // A stop ends the wait too; the check above then decides whether it cancels the call.
    if (clock.Wait(for_input ? sockets : none, for_input ? none : sockets, cancel_check_ms) < 0) {
      return true;
    }
    if (for_input ? clock.Readable(handle) : clock.Writable(handle)) return true;
  }
}

// A blocking connect that a cancel can end: started non-blocking, then waited for on the
// socket made blocking again.
int connect_unless_cancelled(socket_handle handle, const sockaddr_in& native) {
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
  const int result = ::connect(handle, reinterpret_cast<const sockaddr*>(&native), sizeof native);
  const int connect_error = errno;
  ::fcntl(handle, F_SETFL, flags);
  errno = connect_error;
  if (result == 0 || connect_error != EINPROGRESS) return result;
  if (!wait_unless_cancelled(handle, POLLOUT)) return -1;
  int pending = 0;
  socklen_t size = sizeof pending;
  if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &pending, &size) < 0) return -1;
  errno = pending;
  return pending == 0 ? 0 : -1;
}

// A wait in whole milliseconds, rounded up so that it never ends early; -1 without limit.
long poll_milliseconds_of(const socket_wait* wait) {
  if (wait == nullptr) return -1;
  return wait->seconds * 1000L + (wait->microseconds + 999L) / 1000L;
}

}  // namespace

int socket_layer_start() { return start_call(); }

int socket_layer_stop() { return stop_call(); }

void socket_set_blocking_cancel(socket_cancel_check check) { blocking_cancel = check; }

void replace_socket_layer_calls(socket_layer_call start, socket_layer_call stop) {
  start_call = start != nullptr ? start : succeeding_call;
  stop_call = stop != nullptr ? stop : succeeding_call;
}

int winsock_code_of_errno(int errno_value) {
  struct errno_code {
    int errno_value;
    int winsock_code;
  };
  // Where two names stand for one value on Linux (EAGAIN and EWOULDBLOCK,
  // ENOTSUP and EOPNOTSUPP), the first row found serves both.
  static constexpr errno_code table[] = {
      {EINTR, 10004},
      {EBADF, 10009},
      {EACCES, 10013},
      {EFAULT, 10014},
      {EINVAL, 10022},
      {EMFILE, 10024},
      {ENFILE, 10024},
      {EWOULDBLOCK, 10035},
      {EAGAIN, 10035},
      // Only connect reports EINPROGRESS: a non-blocking connect under way,
      // which Winsock reports as would-block.
      {EINPROGRESS, 10035},
      {EALREADY, 10037},
      {ENOTSOCK, 10038},
      {EDESTADDRREQ, 10039},
      {EMSGSIZE, 10040},
      {EPROTOTYPE, 10041},
      {ENOPROTOOPT, 10042},
      {EPROTONOSUPPORT, 10043},
      {ESOCKTNOSUPPORT, 10044},
      {EOPNOTSUPP, 10045},
      {ENOTSUP, 10045},
      {EPFNOSUPPORT, 10046},
      {EAFNOSUPPORT, 10047},
      {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049},
      {ENETDOWN, 10050},
      {ENETUNREACH, 10051},
      {ENETRESET, 10052},
      {ECONNABORTED, 10053},
      {ECONNRESET, 10054},
      {ENOBUFS, 10055},
      {ENOMEM, 10055},
      {EISCONN, 10056},
      {ENOTCONN, 10057},
      {ESHUTDOWN, 10058},
      // Sending after shutdown: Winsock says the socket has been shut down.
      {EPIPE, 10058},
      {ETOOMANYREFS, 10059},
      {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061},
      {ELOOP, 10062},
      {ENAMETOOLONG, 10063},
      {EHOSTDOWN, 10064},
      {EHOSTUNREACH, 10065},
      {ENOTEMPTY, 10066},
      {EUSERS, 10068},
      {EDQUOT, 10069},
      {ESTALE, 10070},
      {EREMOTE, 10071},
  };
  for (const errno_code& row : table) {
    if (row.errno_value == errno_value) return row.winsock_code;
  }
  return errno_value;
}

int socket_last_error() { return thread_socket_error; }

void socket_set_last_error(int winsock_code) { thread_socket_error = winsock_code; }

socket_handle socket_create(int family, int type, int protocol) {
  return result_of(::socket(family, type | SOCK_CLOEXEC, protocol));
}

int socket_close(socket_handle handle) { return result_of(::close(handle)); }

int socket_connect(socket_handle handle, const socket_address_ipv4& peer) {
  // Winsock refuses the any-address (0.0.0.0, also what a host that did not resolve
  // becomes) as a peer; Linux would connect to whatever listens on this machine.
  if (peer.address == 0) {
    errno = EADDRNOTAVAIL;
    return failed();
  }
  const sockaddr_in native = sockaddr_of(peer);
  if (blocking_cancel != nullptr && is_blocking(handle)) {
    return result_of(connect_unless_cancelled(handle, native));
  }
  return result_of(::connect(handle, reinterpret_cast<const sockaddr*>(&native), sizeof native));
}

int socket_bind(socket_handle handle, const socket_address_ipv4& local) {
  const sockaddr_in native = sockaddr_of(local);
  return result_of(::bind(handle, reinterpret_cast<const sockaddr*>(&native), sizeof native));
}

int socket_shutdown_both(socket_handle handle) { return result_of(::shutdown(handle, SHUT_RDWR)); }

int socket_send(socket_handle handle, const void* data, int length) {
  if (length < 0) {
    errno = EINVAL;
    return failed();
  }
  if (!wait_unless_cancelled(handle, POLLOUT)) return failed();
  long sent;
  do {
    sent = ::send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return result_of(sent);
}

int socket_recv(socket_handle handle, void* buffer, int size, int flags) {
  if (size < 0) {
    errno = EINVAL;
    return failed();
  }
  if (!wait_unless_cancelled(handle, POLLIN)) return failed();
  long received;
  do {
    received = ::recv(handle, buffer, static_cast<size_t>(size), flags);
  } while (received < 0 && errno == EINTR);
  return result_of(received);
}

int socket_set_nonblocking(socket_handle handle) {
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0) return failed();
  return result_of(::fcntl(handle, F_SETFL, flags | O_NONBLOCK));
}

int socket_pending_error(socket_handle handle) {
  int pending = 0;
  socklen_t size = sizeof pending;
  if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &pending, &size) < 0) return failed();
  return pending == 0 ? 0 : winsock_code_of_errno(pending);
}

namespace {

// Looks at the socket for `entry.events` without waiting: the count poll gives, -1 with
// errno set (EBADF for a handle that is not open).
int look_at_socket(pollfd& entry) {
  int ready;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0 && (entry.revents & POLLNVAL) != 0) {
    errno = EBADF;
    ready = -1;
  }
  if (ready < 0) entry.revents = 0;
  return ready;
}

}  // namespace

// poll in place of select: the same readiness for one socket, without the FD_SETSIZE limit on
// the handle. A socket that is ready already is not waited for; otherwise the system's one
// wait runs, then a look. The sets are those that select fills.
int socket_select(socket_handle handle, bool* readable, bool* writable, bool* error,
                  const socket_wait* wait) {
  pollfd entry{};
  entry.fd = handle;
  if (readable != nullptr) entry.events |= POLLIN;
  if (writable != nullptr) entry.events |= POLLOUT;
  if (error != nullptr) entry.events |= POLLPRI;
  int ready = look_at_socket(entry);
  const int timeout_ms = static_cast<int>(poll_milliseconds_of(wait));
  if (ready == 0 && timeout_ms != 0) {
    const int sockets[] = {handle};
    const std::span<const int> none;
    system_wait_clock().Wait(readable != nullptr || error != nullptr ? sockets : none,
                             writable != nullptr ? sockets : none, timeout_ms);
    ready = look_at_socket(entry);
  }

  const short events = entry.revents;
  bool any = false;
  if (readable != nullptr) {
    *readable = (events & (POLLIN | POLLHUP | POLLERR)) != 0;
    any = any || *readable;
  }
  if (writable != nullptr) {
    *writable = (events & (POLLOUT | POLLERR)) != 0;
    any = any || *writable;
  }
  if (error != nullptr) {
    *error = (events & POLLPRI) != 0;
    any = any || *error;
  }
  if (ready < 0) return failed();
  return any ? 1 : 0;
}

uint16_t socket_port_to_network(uint16_t port) { return htons(port); }

uint32_t socket_parse_dotted(const char* text) { return ::inet_addr(text); }

bool socket_resolve_ipv4(const char* name, uint8_t address[4]) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  std::memcpy(address, &ipv4->sin_addr.s_addr, 4);
  ::freeaddrinfo(found);
  return true;
}
