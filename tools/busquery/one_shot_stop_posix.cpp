#include <signal.h>

#include "platform/stop_signal.h"
#include "tools/busquery/one_shot_stop.h"

namespace {

void on_first_stop_signal(int) { request_stop(); }

}  // namespace

void install_one_shot_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_first_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART, so that a read of standard input returns; SA_RESETHAND puts the default
  // action back once the handler ran.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
