#pragma once

#include <cstdint>

// The socket calls that the socket class expects of Winsock (IPv4); BSD
// sockets in socket_posix.cpp.
// A failing call returns -1 (socket_error_result) and leaves its error, as a
// Winsock code, in the thread's socket error (socket_last_error).

using socket_handle = int;
inline constexpr socket_handle invalid_socket = -1;
inline constexpr int socket_error_result = -1;

// An IPv4 socket address; address and port in network byte order.
struct socket_address_ipv4 {
  uint16_t family;
  uint16_t port;
  uint32_t address;
};

// A select wait; a null wait waits without limit.
struct socket_wait {
  long seconds;
  long microseconds;
};

// WSAStartup and WSACleanup: nothing to do here, so both succeed (0). Tests
// may swap in calls that fail; null puts the succeeding call back.
using socket_layer_call = int (*)();
int socket_layer_start();
int socket_layer_stop();
void replace_socket_layer_calls(socket_layer_call start, socket_layer_call stop);

// Winsock 1.1's blocking hook: while a call on a blocking socket (connect, send, recv) waits,
// this check runs at least every 100 ms and at a stop request; when it gives true the call is
// cancelled and fails with EINTR (10004), as after WSACancelBlockingCall. Null: no check, the
// calls wait as long as the system does.
using socket_cancel_check = bool (*)();
void socket_set_blocking_cancel(socket_cancel_check check);

// The Winsock code for an errno value; a value without one is returned as it is.
int winsock_code_of_errno(int errno_value);
int socket_last_error();
void socket_set_last_error(int winsock_code);

socket_handle socket_create(int family, int type, int protocol);
int socket_close(socket_handle handle);
// Refuses the peer address 0.0.0.0 with EADDRNOTAVAIL (10049), as Winsock does.
int socket_connect(socket_handle handle, const socket_address_ipv4& peer);
int socket_bind(socket_handle handle, const socket_address_ipv4& local);
int socket_shutdown_both(socket_handle handle);
// Never raises SIGPIPE.
int socket_send(socket_handle handle, const void* data, int length);
int socket_recv(socket_handle handle, void* buffer, int size, int flags);
int socket_set_nonblocking(socket_handle handle);
// The pending error of the socket (SO_ERROR) as a Winsock code, 0 when none.
int socket_pending_error(socket_handle handle);

// Waits for one socket; each flag asked for (non-null) tells afterwards whether
// the socket is in that set. Returns the number of ready sockets (0 or 1), or -1.
int socket_select(socket_handle handle, bool* readable, bool* writable, bool* error,
                  const socket_wait* wait);

uint16_t socket_port_to_network(uint16_t port);
// inet_addr: the dotted address in network byte order, 0xFFFFFFFF when refused.
uint32_t socket_parse_dotted(const char* text);
// The first IPv4 address of a host name, its bytes in network order.
bool socket_resolve_ipv4(const char* name, uint8_t address[4]);
