#include "platform/stop_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/wait_clock.h"

namespace {

// Set by the handler; apart from the bridge loop's stop_flag, which the window's button sets.
std::atomic<bool> stop_signal_seen{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Never drained: once a stop was noted it stays readable. Never destroyed either: the end
// of the program (its console's last words) and a late signal still use it.
WakeEvent& stop_event() {
  static WakeEvent& event = *new WakeEvent;
  return event;
}

// The event's descriptor for the handler, which must not run the static's initialisation.
std::atomic<int> stop_event_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free fd");

int prepared_stop_fd() {
  const int fd = stop_event().fd();
  stop_event_fd.store(fd);
  if (stop_signal_seen.load()) stop_event().Signal();
  return fd;
}

void note_stop() {
  stop_signal_seen.store(true);
  const int fd = stop_event_fd.load();
  if (fd < 0) return;
  // The write WakeEvent::Signal makes, here without the static: async-signal-safe.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

void on_stop_signal(int) { note_stop(); }

}  // namespace

void install_stop_signals(bool first_only) {
  prepared_stop_fd();
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read (busquery's standard input) returns with EINTR.
  action.sa_flags = first_only ? SA_RESETHAND : 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stop_signal_received() { return stop_signal_seen.load(); }

void note_stop_signal() { note_stop(); }

int stop_signal_fd() { return prepared_stop_fd(); }
