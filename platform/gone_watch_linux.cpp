// The watch for a device gone, on epoll: a descriptor registered for no events at all still
// reports its hang-up and its errors, so the epoll descriptor turns readable for those alone.
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include "platform/gone_watch.h"

GoneWatch::GoneWatch(int device_fd) : device_fd_(device_fd) {
  fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (fd_ < 0) return;
  epoll_event watched{};
  watched.events = 0;
  if (epoll_ctl(fd_, EPOLL_CTL_ADD, device_fd_, &watched) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

GoneWatch::~GoneWatch() {
  if (fd_ >= 0) close(fd_);
}

bool GoneWatch::HungUp() const {
  pollfd device{device_fd_, 0, 0};
  return poll(&device, 1, 0) > 0 && (device.revents & (POLLHUP | POLLERR)) != 0;
}
