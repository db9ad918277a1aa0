#pragma once

#include <cstdint>
#include <mutex>

#include "units/monitor_ring.h"

// A monitor ring that a port's reading and writing threads push into while the GUI thread
// takes codes out: each push and each take is one step under the lock, which is held for the
// index update and one code only.
class LockedMonitorRing {
 public:
  // True when the ring was empty before this code.
  bool Put(std::uint32_t code) {
    std::lock_guard hold(lock_);
    return ring_.Put(code);
  }
  std::uint32_t Get() {
    std::lock_guard hold(lock_);
    return ring_.Get();
  }
  bool Empty() const {
    std::lock_guard hold(lock_);
    return ring_.Empty();
  }

 private:
  mutable std::mutex lock_;
  MonitorRing ring_;
};
