/*
 * Decides from three tick stamps when a byte gets a time stamp and when a partial optical block is
 * dropped. The caller reports bytes and optical results as they come and asks BlockResetDue at the
 * end of the pass.
 */
#include "bridge/forward_pass_rules.h"

#include <algorithm>

inline namespace QUENDEL_VARIANT {

namespace {

// Whole passes from `since` to `now`.
std::uint32_t passes_between(std::uint32_t since, std::uint32_t now) {
  // Unsigned subtraction stays right when the tick count wraps; a begun pass does not count, so 31
  // ms is one pass.
  return (now - since) / ForwardPassRules::pass_ms;
}

}  // namespace

ForwardPassRules::ForwardPassRules(std::uint32_t now_ms)
    : last_byte_ms_(now_ms), last_optical_ms_(now_ms), count_start_ms_(now_ms) {}

bool ForwardPassRules::Stamp(std::uint32_t now_ms) const {
  return passes_between(last_byte_ms_, now_ms) < stamp_idle_passes;
}

void ForwardPassRules::ByteSeen(std::uint32_t now_ms) { last_byte_ms_ = now_ms; }

void ForwardPassRules::OpticalResultSeen(std::uint32_t now_ms) {
  // Measures the rest since the previous result, so it must run before last_optical_ms_ is
  // overwritten.
  if (passes_between(last_optical_ms_, now_ms) >= rest_passes) count_start_ms_ = now_ms;
  last_optical_ms_ = now_ms;
  optical_idle_reset_ = false;
}

bool ForwardPassRules::BlockResetDue(std::uint32_t now_ms) {
  bool due = false;
  if (!optical_idle_reset_ && now_ms - last_optical_ms_ >= block_ms) {
    optical_idle_reset_ = true;
    due = true;
  }
  const std::uint32_t counted = now_ms - count_start_ms_;
  if (counted >= block_ms) {
    // Moves on by whole blocks of 656 ms and keeps the remainder: 1400 ms counted advances the
    // start by 1312 and leaves 88.
    count_start_ms_ += counted / block_ms * block_ms;
    due = true;
  }
  return due;
}

std::uint32_t ForwardPassRules::MsUntilBlockReset(std::uint32_t now_ms) const {
  const auto left = [now_ms](std::uint32_t since) {
    const std::uint32_t gone = now_ms - since;
    return gone >= block_ms ? 0 : block_ms - gone;
  };
  const std::uint32_t by_count = left(count_start_ms_);
  return optical_idle_reset_ ? by_count : std::min(by_count, left(last_optical_ms_));
}

}  // namespace QUENDEL_VARIANT
