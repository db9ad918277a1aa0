#pragma once

#include <cstdint>
#include <span>

// The one way the system waits: every loop that has nothing to do waits here for its
// descriptors to turn readable or writable, for a stop, or for its next time rule, and reads
// the time here. The programs use system_wait_clock(); a test hands in a clock of its own,
// whose waits move its time on at once and still see descriptors that are ready for real.
class WaitClock {
 public:
  virtual ~WaitClock() = default;

  // Milliseconds since 1970-01-01 00:00 UTC by the time of day.
  virtual std::int64_t WallMs() = 0;
  // The tick count: monotonic milliseconds, wrapping after 2^32.
  virtual std::uint32_t TickMs() = 0;
  // Monotonic milliseconds since an arbitrary start that never wrap: the time that deadlines
  // are kept by.
  virtual std::int64_t MonotonicMs() = 0;
  // Waits until one of `readable` is readable (or at its end or in error, which a read then
  // reports), one of `writable` can take output, or timeout_ms passes (-1: no limit).
  // Negative descriptors are left out; with none at all it is a pause. Gives the number of
  // ready descriptors, 0 when the time ran out, -1 when the wait failed (errno tells why).
  // The system clock's wait also ends at a stop request (platform/stop_signal.h), which
  // counts as one ready descriptor; so does every later wait, as the request stays.
  // A wait moves MonotonicMs on by the time it waited: WaitUntil, Sleep and every deadline
  // kept on them end only when MonotonicMs reaches the deadline, so a clock whose waits run
  // out of time without moving it makes them wait for ever.
  virtual int Wait(std::span<const int> readable, std::span<const int> writable,
                   int timeout_ms) = 0;

  // Waits as Wait does until MonotonicMs reaches deadline: a wait that ends early with nothing
  // ready (a window event) goes on for the time left. Gives what the last wait gave; a
  // deadline that has passed only looks.
  int WaitUntil(std::span<const int> readable, std::span<const int> writable,
                std::int64_t deadline);
  // The milliseconds left until deadline, 0 once it has passed.
  int LeftMs(std::int64_t deadline);
  // A pause of ms milliseconds that nothing ends early, a stop neither; 0 or less gives up
  // the rest of the time slice instead.
  void Sleep(int ms);
  // Whether fd is readable now, without waiting; false for -1.
  bool Readable(int fd);
  // Whether fd can take output now, without waiting; true for -1 (a device without
  // descriptor always takes its bytes). A descriptor that hung up or failed counts as
  // writable: the write then reports it.
  bool Writable(int fd);
};

// The system's clocks and poll.
WaitClock& system_wait_clock();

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
