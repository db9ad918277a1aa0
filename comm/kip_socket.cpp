#include "comm/kip_socket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool winsock_started = false;

constexpr int32_t would_block = 10035;
constexpr int32_t connection_reset = 10054;
constexpr uint32_t dotted_refused = 0xFFFFFFFFu;

// Indexed by KIpSocket::SocketType: stream, datagram, raw, reliably delivered
// message, sequenced packet.
constexpr int socket_type_list[5] = {1, 2, 3, 4, 5};

struct named_error {
  int32_t code;
  const char* name;
};

constexpr named_error socket_error_names[] = {
    {10004, "EINTR"},
    {10009, "EBADF"},
    {10013, "EACCES"},
    {10014, "EFAULT"},
    {10022, "EINVAL"},
    {10024, "EMFILE"},
    {10035, "EWOULDBLOCK"},
    {10036, "EINPROGRESS"},
    {10037, "EALREADY"},
    {10038, "ENOTSOCK"},
    {10039, "EDESTADDRREQ"},
    {10040, "EMSGSIZE"},
    {10041, "EPROTOTYPE"},
    {10042, "ENOPROTOOPT"},
    {10043, "EPROTONOSUPPORT"},
    {10044, "ESOCKTNOSUPPORT"},
    {10045, "EOPNOTSUPP"},
    {10046, "EPFNOSUPPORT"},
    {10047, "EAFNOSUPPORT"},
    {10048, "EADDRINUSE"},
    {10049, "EADDRNOTAVAIL"},
    {10050, "ENETDOWN"},
    {10051, "ENETUNREACH"},
    {10052, "ENETRESET"},
    {10053, "ECONNABORTED"},
    {10054, "ECONNRESET"},
    {10055, "ENOBUFS"},
    {10056, "EISCONN"},
    {10057, "ENOTCONN"},
    {10058, "ESHUTDOWN"},
    {10059, "ETOOMANYREFS"},
    {10060, "ETIMEDOUT"},
    {10061, "ECONNREFUSED"},
    {10062, "ELOOP"},
    {10063, "ENAMETOOLONG"},
    {10064, "EHOSTDOWN"},
    {10065, "EHOSTUNREACH"},
    {10066, "ENOTEMPTY"},
    {10067, "EPROCLIM"},
    {10068, "EUSERS"},
    {10069, "EDQUOT"},
    {10070, "ESTALE"},
    {10071, "EREMOTE"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},
    {10101, "EDISCON"},
};

// On a non-blocking socket these two calls normally end in would-block while the work is still
// under way, so this is no error; for send or recv the same code is printed.
bool is_silent_would_block(int32_t code, const char* name) {
  return code == would_block && name != nullptr &&
         (std::strcmp(name, "accept") == 0 || std::strcmp(name, "connect") == 0);
}

}  // namespace

void winsock_startup() {
  if (!winsock_started) {
    const int result = socket_layer_start();
    if (result != 0) {
      char text[64];
      std::snprintf(text, sizeof text, "WSAStartup error: %d", result);
      std::printf("%s\n", text);
    }
    std::atexit(winsock_cleanup);
  }
  winsock_started = true;
}

void winsock_cleanup() {
  if (!winsock_started) return;
  const int result = socket_layer_stop();
  if (result != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "WSACleanup error: %d", result);
    std::printf("%s\n", text);
  }
}

const char* socket_error_name(int32_t code) {
  for (const named_error& entry : socket_error_names) {
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

void make_sockaddr(socket_address_ipv4& address, const char* host, uint16_t port) {
  std::memset(&address, 0, sizeof address);
  address.family = 2;
  char dotted[256];
  resolve_host(host, dotted, sizeof dotted);
  address.address = socket_parse_dotted(dotted);
  address.port = socket_port_to_network(port);
}

void resolve_host(const char* name, char* out, int size) {
  if (size > 0) out[0] = '\0';
  if (size < 32) return;
  if (name != nullptr && name[0] != '\0') {
    if (name[0] >= '0' && name[0] <= '9') {
      // A dotted address is taken as it stands, without a name lookup.
      if (socket_parse_dotted(name) != dotted_refused &&
          std::strlen(name) < static_cast<size_t>(size)) {
        std::strcpy(out, name);
        return;
      }
    } else {
      uint8_t found[4];
      if (socket_resolve_ipv4(name, found)) {
        std::snprintf(out, static_cast<size_t>(size), "%d.%d.%d.%d", found[0], found[1], found[2],
                      found[3]);
        return;
      }
    }
  }
  std::snprintf(out, static_cast<size_t>(size), "0.0.0.0");
}

bool select_wait_of(int32_t timeout_ms, socket_wait& wait) {
  if (timeout_ms < 0) return false;
  // For example, 1500 ms gives 1 second and 500000 microseconds; 0 gives a zero wait, which makes
  // select only poll.
  wait.seconds = timeout_ms / 1000;
  wait.microseconds = (timeout_ms % 1000) * 1000L;
  return true;
}

KIpSocket::KIpSocket()
    : Opened(false),
      Socket(invalid_socket),
      Family(2),
      SocketType(0),
      Protocol(0),
      NonBlocking(1),
      LastError(0),
      BindAddress(),
      BindPort(0),
      Host(),
      Port(0) {
  if (!winsock_started) winsock_startup();
}

KIpSocket::~KIpSocket() { Close(); }

bool KIpSocket::Create() {
  if (!Opened) {
    // SocketType indexes the table unchecked, so it must be 0 to 4.
    Socket = CheckError(socket_create(Family, socket_type_list[SocketType], Protocol), "socket");
    Opened = Socket != invalid_socket;
    if (Opened) {
      // A new socket is blocking: switch it when non-blocking mode was asked for.
      const uint8_t requested = NonBlocking;
      // SetNonBlocking returns at once when the mode is unchanged, so the field must first show
      // the new socket's real mode; otherwise a requested 1 would equal the stored 1 and the
      // socket would stay blocking.
      NonBlocking = 0;
      SetNonBlocking(requested);
    }
  }
  return Opened;
}

void KIpSocket::Close() {
  // Makes a second Close harmless, also after CheckError has already released a reset socket.
  if (!Opened) return;
  if (Socket != invalid_socket) {
    CheckError(socket_close(Socket), "closesocket");
    Socket = invalid_socket;
  }
  Opened = false;
}

// Gives the result back unchanged, so calls can be wrapped in place. Each call starts by clearing
// LastError, so a later success, even that of closesocket, wipes an earlier code: read it before
// the next socket call.
int32_t KIpSocket::CheckError(int32_t result, const char* name) {
  LastError = 0;
  if (result != socket_error_result) return result;
  LastError = socket_last_error();
  if (LastError != 0) {
    socket_set_last_error(0);
    if (is_silent_would_block(LastError, name)) {
      // The caller still gets the failing result, but with LastError 0; KTcpClient::Connect tells
      // a connection under way from a refused one by this pair.
      LastError = 0;
      return result;
    }
  }
  const char* operation = name != nullptr ? name : "?";
  const char* error_name = socket_error_name(LastError);
  if (error_name != nullptr) {
    std::printf("socket error (%s) %d: %s\n", operation, LastError, error_name);
  } else {
    std::printf("socket error (%s) %d\n", operation, LastError);
  }
  // After a reset the object is closed inside the call that met it, so callers that go on using
  // the socket must look at Opened again, as SendBuffer does in its loop.
  if (LastError == connection_reset) {
    Opened = false;
    ReleaseResetSocket();
  }
  return result;
}

// A reset socket is of no further use: its handle is released here, since the
// object, now marked as not open, would never close it.
void KIpSocket::ReleaseResetSocket() {
  if (Socket == invalid_socket) return;
  // Called without CheckError on purpose: a successful close would clear LastError and lose the
  // reset code that the caller is to see.
  socket_close(Socket);
  Socket = invalid_socket;
}

// The three flags may be null when not of interest. A negative time-out waits without limit; false
// means closed, timed out or failed, and only LastError tells a failure from the others.
bool KIpSocket::Select(bool* readable, bool* writable, bool* error, int32_t timeout_ms) {
  if (!Opened) return false;
  socket_wait wait{};
  const bool limited = select_wait_of(timeout_ms, wait);
  const int ready = CheckError(
      socket_select(Socket, readable, writable, error, limited ? &wait : nullptr), "select");
  return ready > 0;
}

// May send only part of the data, so the caller must go on from the returned count. It gives 0
// when the socket is closed or does not turn writable in time; the wait happens only in
// non-blocking mode with a positive time-out.
int32_t KIpSocket::Send(const void* data, int32_t length, int32_t /*flags*/, int32_t timeout_ms) {
  if (!Opened) return 0;
  bool ready = true;
  if (NonBlocking != 0 && timeout_ms > 0) {
    bool writable = false;
    ready = Select(nullptr, &writable, nullptr, timeout_ms);
  }
  if (!ready) return 0;
  return CheckError(socket_send(Socket, data, length), "send");
}

// A result of 0 is ambiguous: the socket is closed, nothing came in time, or the peer of a stream
// has ended its side. In blocking mode the time-out is not used and recv itself waits.
int32_t KIpSocket::Receive(void* buffer, int32_t size, int32_t flags, int32_t timeout_ms) {
  if (!Opened) return 0;
  if (NonBlocking != 0 && timeout_ms > 0) {
    bool readable = false;
    bool failed = false;
    Select(&readable, nullptr, &failed, timeout_ms);
    // The error flag is looked at before readable, so a socket in error is closed even if input is
    // also reported.
    if (failed) {
      Close();
      return -1;
    }
    if (!readable) return 0;
  }
  return CheckError(socket_recv(Socket, buffer, size, flags), "recv");
}

void KIpSocket::SetNonBlocking(uint8_t mode) {
  if (mode == NonBlocking) return;
  // A socket once switched to non-blocking stays so; mode 0 only takes
  // effect on the next socket.
  if (Opened && mode == 1) CheckError(socket_set_nonblocking(Socket), "ioctlsocket");
  NonBlocking = mode;
}

bool KIpSocket::Bind() {
  if (!Opened) return false;
  socket_address_ipv4 local;
  make_sockaddr(local, BindAddress, BindPort);
  return CheckError(socket_bind(Socket, local), "bind") == 0;
}

void KIpSocket::SetHost(const char* name) {
  // A name of 255 or more characters is ignored and the old host stays. The same name keeps an
  // open socket, while a new one closes it, since that socket belongs to the former peer.
  if (name == nullptr || std::strcmp(name, Host) == 0 || std::strlen(name) >= 255) return;
  Close();
  std::strcpy(Host, name);
}

void KIpSocket::SetPort(uint16_t port) {
  if (port == Port) return;
  Close();
  Port = port;
}
