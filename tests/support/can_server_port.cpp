#include "tests/support/can_server_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

constexpr char claim_path[] = "/tmp/quendel-can-server-port-5524.lock";

}  // namespace

CanServerPortClaim::CanServerPortClaim(std::chrono::milliseconds limit) {
  const int fd = ::open(claim_path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  lock_fd_ = fd;
}

CanServerPortClaim::~CanServerPortClaim() {
  // Closing the file ends the lock.
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

RefusingCanServerPort::RefusingCanServerPort() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return;
  // As the loopback server does for a fixed port, so that a connection of a test just
  // before, still in TIME_WAIT, does not keep the port.
  const int on = 1;
  ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(CanServerPortClaim::port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bound_ = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

RefusingCanServerPort::~RefusingCanServerPort() {
  if (socket_ >= 0) ::close(socket_);
}
