#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/wait_clock.h"

// A bounded queue of lines in front of a console or a device that may stop taking output (a
// terminal held with Ctrl+S, a pager not paged on). What the descriptor takes at once is
// written at once, on the printing thread; only the rest waits, and a thread of the sink's
// own writes it out once the descriptor takes output again. A line is written whole or left
// out whole; the lines left out are counted in one line before the next line kept, or as
// soon as all that waited is written. The descriptor is non-blocking.
class LineSink {
 public:
  struct Rules {
    std::size_t capacity = 16 * 1024;  // the bytes that may wait
    // A line that does not fit waits for room until a stop (platform/stop_signal.h) instead
    // of being left out, and so does the end.
    bool waits_for_room = false;
    // Text without a line end goes out as it stands (a prompt) instead of waiting for it.
    bool passes_unfinished_lines = false;
    // The line that stands for `lines` lines left out.
    std::function<std::string(std::size_t lines)> left_out_line;
    // Called once, on the thread that found it, when the descriptor is gone (a pipe without
    // reader: EPIPE; a terminal hung up: EIO): what waits then is lost, and so is what follows.
    std::function<void(int error)> on_gone;
  };

  LineSink(int fd, Rules rules);
  ~LineSink();
  LineSink(const LineSink&) = delete;
  LineSink& operator=(const LineSink&) = delete;

  // A stream of text into the sink (standard output, standard error): its unfinished line
  // waits apart from the other streams' lines until its end.
  int AddSource();
  // Takes the text of a source; false once the descriptor is gone.
  bool Print(int source, std::string_view text);
  // The end: every source's unfinished line, then what waits for as long as the descriptor
  // goes on taking it; a descriptor that takes nothing for end_patience gets no more (by
  // the waiting rule only after a stop). A print after the end ends again.
  void End();
  // Ends, then ends the writer thread and closes the descriptor.
  void Close();
  // Lines left out, lost with the descriptor, or still waiting after the end.
  std::size_t LinesNotWritten();

  static constexpr std::chrono::milliseconds end_patience{50};
  // The name of the writer thread.
  static constexpr const char* line_writer_name = "line writer";

 private:
  using Lock = std::unique_lock<std::mutex>;
  using Clock = std::chrono::steady_clock;

  void Take(std::string_view unit, Lock& lock);
  // Writes from `text` what the descriptor takes now; the bytes written.
  std::size_t WriteNow(std::string_view text);
  void WriteQueued();
  void Gone(int error);
  bool Stopped() const;
  bool EndMayWait() const;
  void FinishEndIfDone();
  void Wait(Lock& lock);
  void WriteOut();

  const int fd_;
  const Rules rules_;
  WakeEvent wake_;  // more to write, an end asked for, or the close

  std::mutex mutex_;
  std::condition_variable changed_;  // room, an end done, a stop seen, the descriptor gone
  std::string queue_;                // bytes that wait for the descriptor, oldest first
  std::vector<std::string> unfinished_;  // each source's line until its end
  bool line_open_ = false;  // the last text taken did not end a line: what follows continues it
  std::size_t left_out_ = 0;    // lines left out since the last line kept
  std::size_t lines_lost_ = 0;  // lines lost with the descriptor
  bool gone_ = false;
  bool stop_seen_ = false;
  // A write the descriptor refused right after it said it had room: until one goes through
  // again, look after a pause that grows to a second instead of waiting for it to say so.
  bool trust_room_ = true;
  int retry_ms_ = 0;
  bool room_said_ = false;
  Clock::time_point last_progress_;  // of the descriptor, or the start of the end or a stop
  bool ended_ = false;
  std::uint64_t ends_asked_ = 0;
  std::uint64_t ends_done_ = 0;
  bool closing_ = false;
  std::thread writer_;
};
