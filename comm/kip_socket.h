#pragma once

#include <cstdint>

#include "platform/socket_layer.h"

// Starts the socket layer once per process and registers winsock_cleanup as an
// exit routine; winsock_cleanup ends it.
void winsock_startup();
void winsock_cleanup();

// The name of a Winsock error code, or null for a code without one.
const char* socket_error_name(int32_t code);

void make_sockaddr(socket_address_ipv4& address, const char* host, uint16_t port);
// Writes the dotted IPv4 address of a host name or dotted address, "0.0.0.0"
// when there is none; an empty text when the buffer holds fewer than 32 characters.
void resolve_host(const char* name, char* out, int size);

// The time-out of KIpSocket::Select as select takes it; false for a negative
// time-out, which waits without limit.
bool select_wait_of(int32_t timeout_ms, socket_wait& wait);

// One IPv4 socket with a peer address, an optional local address and a
// blocking or non-blocking mode; every socket call's result goes through
// CheckError, which records and prints a failure.
class KIpSocket {
 public:
  KIpSocket();
  virtual ~KIpSocket();
  KIpSocket(const KIpSocket&) = delete;
  KIpSocket& operator=(const KIpSocket&) = delete;

  bool Create();
  void Close();
  int32_t CheckError(int32_t result, const char* name);
  bool Select(bool* readable, bool* writable, bool* error, int32_t timeout_ms);
  int32_t Send(const void* data, int32_t length, int32_t flags, int32_t timeout_ms);
  int32_t Receive(void* buffer, int32_t size, int32_t flags, int32_t timeout_ms);
  void SetNonBlocking(uint8_t mode);
  virtual bool Bind();
  void SetHost(const char* name);
  void SetPort(uint16_t port);

  uint8_t Opened;
  socket_handle Socket;
  int32_t Family;
  int8_t SocketType;
  uint16_t Protocol;
  uint8_t NonBlocking;
  int32_t LastError;
  char BindAddress[256];
  uint16_t BindPort;
  char Host[256];
  uint16_t Port;

 private:
  void ReleaseResetSocket();
};
