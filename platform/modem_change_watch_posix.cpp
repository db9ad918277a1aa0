#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/modem_change_watch.h"

namespace {

// The signal that interrupts a watch's blocking wait. Sent only to a watch thread, and only
// that thread leaves it unblocked.
int wake_signal() { return SIGRTMIN + 1; }

void ignore_wake(int) {}

// A handler without SA_RESTART, so that the interrupted wait returns EINTR.
void install_wake_handler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_handler = ignore_wake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(wake_signal(), &action, nullptr);
  });
}

}  // namespace

ModemChangeWatch::ModemChangeWatch(std::function<int()> wait_for_change)
    : wait_for_change_(std::move(wait_for_change)) {
  install_wake_handler();
  thread_ = std::thread([this] { Run(); });
}

ModemChangeWatch::~ModemChangeWatch() {
  stopping_.store(true);
  // A signal that comes just before the thread enters its wait is lost: send it again until
  // the thread has ended.
  while (!finished_.load()) {
    pthread_kill(thread_.native_handle(), wake_signal());
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  thread_.join();
}

void ModemChangeWatch::Run() {
  // The process's own signals go to its other threads; this one takes only its wake signal.
  sigset_t only_wake;
  sigfillset(&only_wake);
  sigdelset(&only_wake, wake_signal());
  pthread_sigmask(SIG_SETMASK, &only_wake, nullptr);
  while (!stopping_.load()) {
    const int error = wait_for_change_();
    if (stopping_.load()) break;
    if (error == EINTR) continue;
    if (error != 0) reporting_.store(false);
    changed_.Signal();
    if (error != 0) break;
  }
  finished_.store(true);
}
