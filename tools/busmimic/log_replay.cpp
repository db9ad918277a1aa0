#include "tools/busmimic/log_replay.h"

void LogReplay::Start(std::uint32_t now_ms) {
  index_ = 0;
  while (!AtEnd() && frames_[index_].ms < now_ms) ++index_;
}

const KCanFrame* LogReplay::TakeDue(std::uint32_t now_ms) {
  if (AtEnd() || frames_[index_].ms > now_ms) return nullptr;
  return &frames_[index_++];
}

void LogReplay::RewindAfterMidnight(std::uint32_t now_ms) {
  if (now_ms >= rewind_window_ms) return;
  if (AtEnd() || frames_[index_].ms > morning_ms) index_ = 0;
}

bool is_replay_skipped(const KCanFrame& frame) {
  return frame.id == 0x680 || frame.data[0] == 0xD2;
}
