#include "platform/stop_signal.h"

#include <signal.h>

#include <atomic>

namespace {

// Set by the handler; apart from the bridge loop's stop_flag, which the window's button sets.
std::atomic<bool> stop_signal_seen{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void on_stop_signal(int) { stop_signal_seen.store(true); }

}  // namespace

void install_stop_signals(bool first_only) {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read (busquery's standard input) returns with EINTR.
  action.sa_flags = first_only ? SA_RESETHAND : 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stop_signal_received() { return stop_signal_seen.load(); }

void note_stop_signal() { stop_signal_seen.store(true); }
