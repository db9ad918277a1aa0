#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/wait_clock.h"

// Base of the worker threads. The system thread is created suspended: it
// waits until Resume, and one terminated before it was resumed ends without
// running its body. Failures are printed, never thrown.
//
// Every descendant stops a resumed thread (Terminate, then WaitFor) in its own
// destructor, or its owner does before destroying it. ~KThread stops it too,
// but too late: by then the descendant's members are gone, and a body that has
// not yet been entered is called through a KThread, whose Execute is pure.
class KThread {
 public:
  KThread();
  virtual ~KThread();
  KThread(const KThread&) = delete;
  KThread& operator=(const KThread&) = delete;

  // Lets a suspended thread run its body; does nothing once terminated.
  void Resume();
  // Asks the body to return; it polls Terminated, or waits on TerminateFd.
  void Terminate();
  bool Terminated() const;
  // Readable from the first Terminate on, so that a body waiting for input ends its wait.
  int TerminateFd() const { return terminate_event_.fd(); }
  // Waits for a resumed thread to end and gives its exit code; 0 at once
  // when the thread was never resumed.
  std::uint32_t WaitFor();

  // The same for a pointer that may be null: a missing thread counts as
  // terminated, and terminating it does nothing.
  static void Terminate(KThread* thread);
  static bool Terminated(const KThread* thread);

  // 0 when no thread could be created.
  std::uint32_t ThreadId() const { return thread_id_; }
  bool Resumed() const { return resumed_flag_; }
  bool Finished() const { return finished_flag_; }

 protected:
  // How the system thread is started; a replacement lets a test make the
  // creation fail as the system would, with std::system_error.
  using ThreadLauncher = std::thread (*)(void (*entry)(KThread* object), KThread* object);
  explicit KThread(ThreadLauncher launch);

  // The thread body.
  virtual void Execute() = 0;

 private:
  enum class Start : std::uint8_t { waiting, run, discard };

  static void ThreadProc(KThread* object);
  bool AwaitStart(std::uint32_t id);
  bool ReleaseStart(Start how);

  std::atomic<bool> terminate_flag_{false};
  WakeEvent terminate_event_;
  std::atomic<bool> resumed_flag_{false};
  std::thread handle_;
  std::uint32_t thread_id_ = 0;
  std::atomic<bool> finished_flag_{false};

  // The suspended state: the new thread reports its id here and waits for
  // Resume (run) or the destructor (discard).
  std::mutex start_mutex_;
  std::condition_variable start_changed_;
  bool id_reported_ = false;
  Start start_ = Start::waiting;

  // Joining is one thread's job at a time.
  std::mutex join_mutex_;
};

// The console trace lines "create thread" and "stop thread"; off unless a
// program turns them on.
void set_thread_trace(bool on);
bool thread_trace_on();

// "ART Error <text>".
void print_art_error(const char* text);
// "Thread error <code>" for a code other than 0.
void print_thread_error(int code);
// Prints the last system error when a thread call failed.
void check_thread_call(bool ok);
