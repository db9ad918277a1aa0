/*
 * Maps a program loop's pauses onto the system wait clock.
 */
#include "comm/idle_wait.h"

#include <algorithm>

#include "platform/wait_clock.h"

void wait_idle(std::initializer_list<int> fds, int timeout_ms) {
  WaitClock& clock = system_wait_clock();
  // One missing descriptor is enough for the short sleep, since a wait on the others would not
  // notice its input.
  if (std::any_of(fds.begin(), fds.end(), [](int fd) { return fd < 0; })) {
    clock.Sleep(1);
    return;
  }
  clock.Wait(std::span<const int>(fds.begin(), fds.size()), {}, timeout_ms);
}

void pause_busy_pass() { system_wait_clock().Sleep(1); }
