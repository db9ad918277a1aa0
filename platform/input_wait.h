#pragma once

// Waiting for input instead of polling for it: a loop that finds nothing to do sleeps in
// wait_for_input until one of its descriptors turns readable or its next time rule falls due.

// A descriptor that any thread can make readable, to wake a thread waiting on it (a stop
// request, a frame put into a ring). Non-blocking and closed on exec.
class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // Makes fd() readable until Clear; safe from any thread and from a signal handler.
  void Signal();
  // Drains the descriptor: it stays unreadable until the next Signal.
  void Clear();
  // -1 when the system had no descriptor to give.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Waits until one of the count descriptors is readable (or at its end or in error, which a
// read then reports) or timeout_ms passes (-1: no limit). Negative descriptors are ignored.
// An interrupted wait goes on for the time that is left. Gives the number of ready
// descriptors, 0 when the time ran out, -1 when poll itself failed (errno tells why).
int wait_for_input(const int* fds, int count, int timeout_ms);

// Whether fd is readable now, without waiting.
bool input_ready(int fd);

// Whether fd can take output now, without waiting; true for -1 (a device without descriptor,
// which always takes its bytes). A descriptor that hung up or failed counts as ready: the write
// then reports it.
bool output_ready(int fd);
