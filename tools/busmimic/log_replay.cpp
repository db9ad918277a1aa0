#include "tools/busmimic/log_replay.h"

#include <algorithm>

#include "protocol/cs_telegram.h"

void LogReplay::Start(std::uint32_t now_ms) {
  index_ = 0;
  while (!AtEnd() && frames_[index_].ms < now_ms) ++index_;
}

const KCanFrame* LogReplay::TakeDue(std::uint32_t now_ms) {
  if (AtEnd() || frames_[index_].ms > now_ms) return nullptr;
  return &frames_[index_++];
}

// At most once per night: a log whose last frames fall inside the window would otherwise be
// rewound again each time it ran through, and its early frames sent over and over.
void LogReplay::RewindAfterMidnight(std::uint32_t now_ms) {
  if (now_ms >= rewind_window_ms) {
    rewound_ = false;
    return;
  }
  if (rewound_) return;
  if (AtEnd() || frames_[index_].ms > morning_ms) {
    index_ = 0;
    rewound_ = true;
  }
}

std::uint32_t LogReplay::MsUntilDue(std::uint32_t now_ms) const {
  const bool in_window = now_ms < rewind_window_ms;
  if (in_window && !rewound_ && (AtEnd() || frames_[index_].ms > morning_ms)) return 0;
  // The window's end clears the rewound mark; the next midnight opens the window again.
  std::uint32_t wait = in_window ? rewind_window_ms - now_ms : day_ms - std::min(now_ms, day_ms);
  if (!AtEnd()) {
    const std::uint32_t due = frames_[index_].ms;
    wait = std::min(wait, due > now_ms ? due - now_ms : 0);
  }
  return wait;
}

bool is_replay_skipped(const KCanFrame& frame) {
  return frame.id == comfortsoft_id || frame.data[0] == response_to_comfortsoft;
}
