#include "platform/stop_signal.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<bool> stop_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void on_stop_signal(int) { stop_flag.store(true); }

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

bool stop_requested() { return stop_flag.load(); }

void request_stop() { stop_flag.store(true); }
