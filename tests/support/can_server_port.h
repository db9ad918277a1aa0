#pragma once

#include <chrono>
#include <cstdint>

#include "comm/ktcp_client.h"

// Programs that reach the CAN server on its fixed port (5524) cannot be pointed at a test
// server's ephemeral port, and test cases run in parallel processes, beside whatever else on
// the machine may have that port (another tree's tests, a CAN server of the developer's). A
// test holds this claim while it serves or refuses that port on 127.0.0.1: the test process
// moves into a network of its own (a namespace with only its own loopback device), which the
// programs it starts afterwards share; where the system allows none, a machine-wide lock
// file stands in, which every test of this tree takes.
class CanServerPortClaim {
 public:
  static constexpr uint16_t port = can_server_port;

  // Waits at most `limit` for the lock file, when it is needed; held() tells whether the
  // claim came. Make it before the test starts any thread (a new network with a user
  // namespace needs a process of one thread).
  explicit CanServerPortClaim(std::chrono::milliseconds limit = std::chrono::seconds(60));
  ~CanServerPortClaim();
  CanServerPortClaim(const CanServerPortClaim&) = delete;
  CanServerPortClaim& operator=(const CanServerPortClaim&) = delete;

  bool held() const { return private_network_ || lock_fd_ >= 0; }

 private:
  bool private_network_ = false;
  int lock_fd_ = -1;
};

// Moves the calling process into a network namespace of its own with its loopback device up;
// false (nothing changed) where the system does not allow it.
bool enter_private_network();
