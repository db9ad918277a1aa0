#pragma once

#include <cstdint>

// Takes a monitor's re-entry guard for a scope, on every way out given back. A renderer pass
// runs only when the guard was free: Free() is then still true (the count 0 or more).
class MonitorGuard {
 public:
  explicit MonitorGuard(std::int32_t& lock) : lock_(lock) { --lock_; }
  ~MonitorGuard() { ++lock_; }
  MonitorGuard(const MonitorGuard&) = delete;
  MonitorGuard& operator=(const MonitorGuard&) = delete;
  bool Free() const { return lock_ >= 0; }

 private:
  std::int32_t& lock_;
};
