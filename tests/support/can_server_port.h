#pragma once

#include <chrono>
#include <cstdint>

#include "comm/ktcp_client.h"

// Programs that reach the CAN server on its fixed port (5524) cannot be pointed at a test
// server's ephemeral port, and test cases run in parallel processes. A test holds this
// machine-wide claim (a lock file) while it serves or refuses that port on 127.0.0.1.
class CanServerPortClaim {
 public:
  static constexpr uint16_t port = can_server_port;

  // Waits at most `limit` for the claim; held() tells whether it came.
  explicit CanServerPortClaim(std::chrono::milliseconds limit = std::chrono::seconds(60));
  ~CanServerPortClaim();
  CanServerPortClaim(const CanServerPortClaim&) = delete;
  CanServerPortClaim& operator=(const CanServerPortClaim&) = delete;

  bool held() const { return lock_fd_ >= 0; }

 private:
  int lock_fd_ = -1;
};

// 127.0.0.1:5524 bound but not listening, so that a connection to it is refused; hold a
// CanServerPortClaim around it. bound() is false when another socket has the port.
class RefusingCanServerPort {
 public:
  RefusingCanServerPort();
  ~RefusingCanServerPort();
  RefusingCanServerPort(const RefusingCanServerPort&) = delete;
  RefusingCanServerPort& operator=(const RefusingCanServerPort&) = delete;

  bool bound() const { return bound_; }

 private:
  int socket_ = -1;
  bool bound_ = false;
};
