#include "comm/ktcp_client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "comm/can_reply_line.h"
#include "protocol/cs_telegram.h"

namespace {

constexpr int32_t send_chunk_size = 10240;
constexpr int32_t exchange_timeout_ms = 1000;
// Every reply byte after the first must be readable this soon after the one before.
constexpr int32_t next_byte_timeout_ms = 5;

}  // namespace

KTcpClient::KTcpClient() : Connected(false), ReceiveTimeout(2000), Trace(false) {}

KTcpClient::~KTcpClient() { Disconnect(); }

bool KTcpClient::Connect(int32_t timeout_ms) {
  Create();
  if (Opened && !Connected) {
    socket_address_ipv4 peer;
    make_sockaddr(peer, Host, Port);
    Connected = CheckError(socket_connect(Socket, peer), "connect") == 0;
  }
  // Only a connection under way (a silent would-block, which leaves no error) is waited for:
  // a socket whose connect failed outright is no connection at all.
  if (!Connected && Opened && LastError == 0 && NonBlocking != 0 && timeout_ms > 0)
    Connected = ConnectionCompleted(timeout_ms);
  if (!Connected) {
    std::printf("connect error 0x%x\n", static_cast<unsigned>(LastError));
    Close();
  }
  return Connected;
}

// A socket turns writable when its connection attempt ends either way; only
// one without a pending error is connected. A refusal seen here ends the wait
// early and, as a wait that timed out, leaves no error code.
bool KTcpClient::ConnectionCompleted(int32_t timeout_ms) {
  bool writable = false;
  Select(nullptr, &writable, nullptr, timeout_ms);
  return writable && socket_pending_error(Socket) == 0;
}

void KTcpClient::Disconnect() {
  if (Connected) {
    if (Opened) CheckError(socket_shutdown_both(Socket), "shutdown");
    Connected = false;
  }
  Close();
}

bool KTcpClient::SendBuffer(const void* data, int32_t length, int32_t timeout_ms) {
  if (data == nullptr || length == 0) return true;
  const auto* next = static_cast<const uint8_t*>(data);
  int32_t remaining = length;
  bool ok;
  do {
    const int32_t sent = Send(next, std::min(remaining, send_chunk_size), 0, timeout_ms);
    ok = sent > 0;
    if (ok) {
      next += sent;
      remaining -= sent;
    }
  } while (ok && Opened && remaining > 0);
  if (!ok || !Opened) {
    std::printf("SendBuffer error 0x%x (bytes to send %d of %d; timeout: %d)\n",
                static_cast<unsigned>(LastError), remaining, length, timeout_ms);
  }
  if (!Opened) Connected = false;
  return ok;
}

KTcpCanClient::KTcpCanClient() : BinaryProtocol(false), CheckLeadingCR(true) {}

KTcpCanClient::~KTcpCanClient() = default;

bool KTcpCanClient::SendLine(char* line, int32_t timeout_ms) {
  size_t length = std::strlen(line);
  while (length > 0 && line[length - 1] == ' ') line[--length] = '\0';
  line[length++] = '\n';
  line[length] = '\0';
  return SendBuffer(line, static_cast<int32_t>(length), timeout_ms);
}

bool KTcpCanClient::ReceiveLine(char* buffer) {
  CanReplyLine reply;
  int32_t timeout_ms = ReceiveTimeout;
  for (;;) {
    char byte;
    if (Receive(&byte, 1, 0, timeout_ms) != 1) {
      std::memcpy(buffer, reply.text, static_cast<size_t>(reply.length) + 1);
      if (reply.length > 0 && Trace) std::printf("broken %s\n", reply.text);
      return false;
    }
    timeout_ms = next_byte_timeout_ms;
    const CanReplyLine::Step step = reply.Feed(byte);
    if (step == CanReplyLine::Step::need_more) continue;
    std::memcpy(buffer, reply.text, static_cast<size_t>(reply.length) + 1);
    if (step == CanReplyLine::Step::too_long && Trace) std::printf("no LF %s\n", reply.text);
    return step == CanReplyLine::Step::line_complete;
  }
}

bool KTcpCanClient::SendTelegram(const uint8_t telegram[12], int32_t timeout_ms) {
  return SendBuffer(telegram, cs_telegram_size, timeout_ms);
}

bool KTcpCanClient::ReceiveTelegram(uint8_t reply[12]) {
  cs_ack(reply, false);
  uint8_t received[cs_telegram_size];
  if (Receive(&received[0], 1, 0, ReceiveTimeout) != 1) return false;
  if (CheckLeadingCR != 0 && received[0] != 0x0D) return false;
  for (int i = 1; i < cs_telegram_size; ++i) {
    if (Receive(&received[i], 1, 0, next_byte_timeout_ms) != 1) return false;
  }
  std::memcpy(reply, received, cs_telegram_size);
  const bool ok = cs_checksum_ok(reply);
  if (!ok && Trace) std::printf("recv: checksum error\n");
  return ok;
}

bool KTcpCanClient::Transfer(const uint8_t request[12], uint8_t reply[12]) {
  bool result = false;
  // Request out and reply line in share this buffer: 24 digits and two LF
  // out, at most 36 characters back.
  char line[CanReplyLine::max_bytes + 1];
  if (BinaryProtocol == 0) {
    cs_to_hex(request, line);
    std::strcat(line, "\n");
  }
  // A failed connection leaves no socket, so the send below fails and says so.
  Connect(exchange_timeout_ms);
  if (BinaryProtocol != 0) {
    if (SendTelegram(request, exchange_timeout_ms)) result = ReceiveTelegram(reply);
  } else if (SendLine(line, exchange_timeout_ms)) {
    result = ReceiveLine(line) && hex_to_cs(reply, line, true);
  }
  Disconnect();
  return result;
}
