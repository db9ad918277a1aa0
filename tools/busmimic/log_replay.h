#pragma once

#include <cstdint>

#include "protocol/kcan_frame.h"

// Which logged frame falls due next when a frame log is replayed by time of day. Only a
// frame's ms of day counts, so the log plays every day; in the first ten minutes after
// midnight the replay starts again, once, from the first frame when the day's log is through
// (or the next frame lies after 04:00).
class LogReplay {
 public:
  LogReplay(const KCanFrame* frames, std::int32_t count) : frames_(frames), count_(count) {}

  // Skips the frames logged earlier in the day than now.
  void Start(std::uint32_t now_ms);
  // The next frame when its time has come (the index moves past it), else null.
  const KCanFrame* TakeDue(std::uint32_t now_ms);
  void RewindAfterMidnight(std::uint32_t now_ms);
  // How long from now_ms until TakeDue or RewindAfterMidnight can next act: 0 when one can
  // now, else the ms until the next frame falls due or the next midnight, whichever is first.
  std::uint32_t MsUntilDue(std::uint32_t now_ms) const;

  std::uint32_t Index() const { return index_; }

  static constexpr std::uint32_t rewind_window_ms = 600000;  // 00:10:00.000
  static constexpr std::uint32_t morning_ms = 14400000;      // 04:00:00.000
  static constexpr std::uint32_t day_ms = 86400000;

 private:
  bool AtEnd() const { return index_ >= static_cast<std::uint32_t>(count_); }

  const KCanFrame* frames_;
  std::int32_t count_;
  std::uint32_t index_ = 0;
  bool rewound_ = false;  // rewound in the current window after midnight
};

// Logged frames that the replay consumes without sending: anything sent by 0x680 or
// answering the 0x680 group, whose requests the peer makes itself.
bool is_replay_skipped(const KCanFrame& frame);
