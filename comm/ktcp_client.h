#pragma once

#include <cstdint>

#include "comm/kip_socket.h"

// A TCP client: connects with a time-out, disconnects in an orderly way and
// sends a buffer in chunks.
class KTcpClient : public KIpSocket {
 public:
  KTcpClient();
  ~KTcpClient() override;

  bool Connect(int32_t timeout_ms);
  void Disconnect();
  bool SendBuffer(const void* data, int32_t length, int32_t timeout_ms);

  uint8_t Connected;
  int32_t ReceiveTimeout;
  uint8_t Trace;

 private:
  bool ConnectionCompleted(int32_t timeout_ms);
};

// The TCP port every CAN server listens on.
inline constexpr uint16_t can_server_port = 5524;

// The CAN server link: one telegram exchange per connection, either as a line
// of hexadecimal digits ("0d000d01000b000000000026\n\n" out, one line of at
// most 35 characters and LF back) or as 12 raw bytes each way.
class KTcpCanClient : public KTcpClient {
 public:
  KTcpCanClient();
  ~KTcpCanClient() override;

  // Removes trailing blanks and appends LF in the caller's buffer, which must
  // have room for one more character, then sends it.
  bool SendLine(char* line, int32_t timeout_ms);
  // Reads one reply line with its LF into a buffer of at least 37 bytes.
  bool ReceiveLine(char* buffer);
  bool SendTelegram(const uint8_t telegram[12], int32_t timeout_ms);
  bool ReceiveTelegram(uint8_t reply[12]);
  bool Transfer(const uint8_t request[12], uint8_t reply[12]);

  uint8_t BinaryProtocol;
  uint8_t CheckLeadingCR;
};
