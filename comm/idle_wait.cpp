#include "comm/idle_wait.h"

#include <algorithm>
#include <vector>

#include "platform/input_wait.h"
#include "platform/stop_signal.h"
#include "protocol/day_time.h"

void wait_idle(std::initializer_list<int> fds, int timeout_ms) {
  std::vector<int> wake_on(fds);
  wake_on.push_back(stop_signal_fd());
  if (std::any_of(wake_on.begin(), wake_on.end(), [](int fd) { return fd < 0; })) {
    sleep_ms(1);
    return;
  }
  wait_for_input(wake_on.data(), static_cast<int>(wake_on.size()), timeout_ms);
}

void pause_busy_pass() { sleep_ms(1); }
