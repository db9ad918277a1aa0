/*
 * Runs an object's Execute on a system thread that is started at once but held back until Resume.
 * The constructor waits until the new thread has reported its id, and the thread then parks in
 * AwaitStart until ReleaseStart tells it to run or to end unused. Ending is cooperative: Terminate
 * sets a flag and signals an event, and WaitFor or the destructor joins. start_mutex_ guards the
 * start handshake, join_mutex_ the joining.
 */
#include "comm/kthread.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>

#include "platform/sys_error.h"
#include "platform/thread_id.h"

namespace {

std::atomic<bool> thread_trace{false};

std::thread launch_system_thread(void (*entry)(KThread* object), KThread* object) {
  return std::thread(entry, object);
}

}  // namespace

void set_thread_trace(bool on) { thread_trace = on; }

bool thread_trace_on() { return thread_trace; }

void print_art_error(const char* text) { std::printf("ART Error %s\n", text); }

void print_thread_error(int code) {
  if (code != 0) std::printf("Thread error %d\n", code);
}

void check_thread_call(bool ok) {
  // The failing call must have left its reason as the system error, as ReleaseStart does with
  // ESRCH.
  if (!ok) print_thread_error(last_system_error());
}

KThread::KThread() : KThread(launch_system_thread) {}

KThread::KThread(ThreadLauncher launch) {
  int failure = 0;
  try {
    handle_ = launch(&KThread::ThreadProc, this);
    std::unique_lock<std::mutex> lock(start_mutex_);
    // Waiting here means that thread_id_ is set once the constructor returns; later methods take
    // an id of 0 as a thread that could not be created.
    start_changed_.wait(lock, [this] { return id_reported_; });
  } catch (const std::system_error& error) {
    failure = error.code().value();
  } catch (const std::bad_alloc&) {
    failure = ENOMEM;
  }
  if (failure != 0) {
    char text[48];
    std::snprintf(text, sizeof text, "CreateThread error: %d", failure);
    print_art_error(text);
  }
  if (thread_trace) std::printf("create thread 0x%x\n", thread_id_);
}

KThread::~KThread() {
  if (thread_id_ != 0 && !finished_flag_) {
    Terminate();
    // Returns at once for a thread never resumed, which could not end yet; that one is released
    // below and joined after it.
    WaitFor();
  }
  // A thread that was never resumed is still waiting: let it end without its body.
  if (thread_id_ != 0) ReleaseStart(Start::discard);
  std::lock_guard<std::mutex> lock(join_mutex_);
  if (!handle_.joinable()) return;
  try {
    handle_.join();
  } catch (const std::system_error&) {
    handle_.detach();  // destroyed from its own body: it cannot wait for itself
  }
}

void KThread::Resume() {
  // Once terminated, a parked thread is not started any more; it stays parked until the destructor
  // discards it.
  if (terminate_flag_) return;
  check_thread_call(ReleaseStart(Start::run));
  resumed_flag_ = true;
}

void KThread::Terminate() {
  // The exchange lets only the first call signal the event, however many threads ask.
  if (!terminate_flag_.exchange(true)) terminate_event_.Signal();
}

bool KThread::Terminated() const { return terminate_flag_; }

void KThread::Terminate(KThread* thread) {
  if (thread != nullptr) thread->Terminate();
}

bool KThread::Terminated(const KThread* thread) {
  // A missing thread counts as terminated, so a loop that polls it ends.
  return thread == nullptr || thread->Terminated();
}

std::uint32_t KThread::WaitFor() {
  if (!resumed_flag_) return 0;
  // Two threads may wait at once: the lock lets one join, and the other then finds the handle no
  // longer joinable, since a second join would fail.
  std::lock_guard<std::mutex> lock(join_mutex_);
  if (thread_id_ == 0) {
    set_system_error(ESRCH);
    check_thread_call(false);
  } else if (handle_.joinable()) {
    try {
      handle_.join();
    } catch (const std::system_error& error) {
      set_system_error(error.code().value());
      check_thread_call(false);
    }
  }
  // Every thread ends with exit code 0.
  return 0;
}

void KThread::ThreadProc(KThread* object) {
  const std::uint32_t id = current_thread_id();
  if (!object->AwaitStart(id)) return;
  // Terminate may have come between Resume and this point; the body is then skipped.
  if (!object->Terminated()) {
    try {
      object->Execute();
    } catch (...) {
      std::printf("exception caught in \"ThreadProc\"\n");
    }
  }
  object->finished_flag_ = true;
  // The owner may destroy the object from here on: touch nothing of it.
  if (thread_trace) std::printf("stop thread 0x%x\n", id);
}

bool KThread::AwaitStart(std::uint32_t id) {
  std::unique_lock<std::mutex> lock(start_mutex_);
  thread_id_ = id;
  id_reported_ = true;
  start_changed_.notify_all();
  start_changed_.wait(lock, [this] { return start_ != Start::waiting; });
  return start_ == Start::run;
}

bool KThread::ReleaseStart(Start how) {
  if (thread_id_ == 0) {
    set_system_error(ESRCH);  // no such thread
    return false;
  }
  std::lock_guard<std::mutex> lock(start_mutex_);
  // Only the first release counts: a repeated Resume, or the destructor's discard after a Resume,
  // changes nothing.
  if (start_ == Start::waiting) start_ = how;
  start_changed_.notify_all();
  return true;
}
