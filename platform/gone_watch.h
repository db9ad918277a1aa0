#pragma once

// A descriptor that turns readable once a device's descriptor has hung up or failed (the far
// end of a pseudo-terminal closed, a USB adapter unplugged), whatever input waits on it: for a
// thread that must notice a device gone without reading the device, whose input waits for
// someone else. It lives no longer than the device's descriptor.
class GoneWatch {
 public:
  explicit GoneWatch(int device_fd);
  ~GoneWatch();
  GoneWatch(const GoneWatch&) = delete;
  GoneWatch& operator=(const GoneWatch&) = delete;

  // -1 when the system gave none.
  int fd() const { return fd_; }
  // Whether the device's descriptor has hung up or failed, looked at without waiting; only
  // looks: reporting the device gone is for the port above it.
  bool HungUp() const;

 private:
  int device_fd_;
  int fd_ = -1;
};
