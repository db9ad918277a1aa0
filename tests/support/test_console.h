#pragma once

#include <string>

// A console for a program's standard output, of either kind a user gives it: a terminal (a
// pseudo-terminal, raw) or a pipe. `written` is the program's descriptor, which its shell
// shares; `far_end` is what a terminal emulator or the pipe's reader holds.
class TestConsole {
 public:
  enum class Kind { terminal, pipe };

  explicit TestConsole(Kind kind);
  ~TestConsole();
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  bool ok() const { return written_ >= 0 && far_end_ >= 0; }
  Kind kind() const { return kind_; }
  int written() const { return written_; }
  int far_end() const { return far_end_; }
  // Closes the program's side here, once a child process holds its own copy.
  void close_written();
  // Closes the far end: the console goes away (a pipe without reader, a terminal hung up).
  void close_far_end();

  // The console stops taking output at once: a terminal as when its user pressed Ctrl+S (the
  // far end sends the stop character, with flow control on), a pipe by not being read.
  // Returns once the terminal shows no room.
  void hold();
  // Ctrl+Q; a pipe is taken from again by reading it.
  void release();

  bool has_room(int timeout_ms) const;
  // The bytes that wait unread at the far end.
  int waiting() const;
  // Whether the console takes nothing more: nothing more arrived at the far end for 200 ms
  // while it was looked at. A terminal can show room that its writer is never woken for (the
  // room comes back inside the terminal without a reader), so room alone does not say the
  // writer goes on; look every few milliseconds.
  bool full();
  // Looks until full, at the most limit_ms.
  bool wait_until_full(int limit_ms);

  // Reads what reaches the far end until it ends with `end` (never, when empty) or nothing
  // came for quiet_ms.
  std::string read_until(const std::string& end, int quiet_ms) const;

 private:
  Kind kind_;
  int written_ = -1;
  int far_end_ = -1;
  int last_waiting_ = -1;
  long long unchanged_since_ms_ = 0;
};
