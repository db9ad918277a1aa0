#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/wait_clock.h"

// A thread that blocks in a wait for a change of the modem lines and makes a descriptor
// readable at each change, so that a loop can wait for the change beside its other input
// instead of looking at the lines again and again.
class ModemChangeWatch {
 public:
  // `wait_for_change` blocks until a modem line changes (0) or gives the errno value of its
  // failure; a signal to its thread must end it with EINTR, which is how the watch is ended.
  explicit ModemChangeWatch(std::function<int()> wait_for_change);
  // Ends the thread: interrupts its wait and joins it.
  ~ModemChangeWatch();
  ModemChangeWatch(const ModemChangeWatch&) = delete;
  ModemChangeWatch& operator=(const ModemChangeWatch&) = delete;

  // Readable from a change until Clear.
  int fd() const { return changed_.fd(); }
  void Clear() { changed_.Clear(); }
  // False once the wait failed (the device cannot wait for its lines, or went away); the
  // descriptor was made readable then too, so that a waiting loop looks again.
  bool Reporting() const { return reporting_.load(); }

 private:
  void Run();

  std::function<int()> wait_for_change_;
  WakeEvent changed_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> reporting_{true};
  std::thread thread_;
};
