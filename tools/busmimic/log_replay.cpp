#include "tools/busmimic/log_replay.h"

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

bool is_replay_skipped(const KCanFrame& frame) {
  return frame.id == comfortsoft_id || frame.data[0] == response_to_comfortsoft;
}
