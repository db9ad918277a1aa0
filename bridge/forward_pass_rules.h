#pragma once

#include <cstdint>

#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// The forwarding branch's rules that count passes. A pass of that loop slept "1 ms", which
// was one scheduler tick of about 16 ms; the rules count passes of that length on the loop's
// clock, however often the loop itself goes round, so that what they are for holds at the
// line's real pace:
// - a byte gets a time stamp only after fewer than 20 passes without a byte on either port;
// - a partial block from the optical side goes after more than 40 passes without a result
//   from that port: a block broken by a lost byte is dropped, so the next telegram is whole;
// - and it goes at every 41st pass of optical traffic that never rests for 2 passes (a
//   flood). The count starts afresh when the optical port delivers after such a rest, so a
//   telegram that arrives at the line's speed, whole or in a USB adapter's chunks, is never
//   cut by it.
// Times are the clock's tick count in milliseconds (unsigned, wrapping).
class ForwardPassRules {
 public:
  static constexpr std::uint32_t pass_ms = 16;
  static constexpr std::uint32_t stamp_idle_passes = 20;
  static constexpr std::uint32_t block_passes = 40;
  static constexpr std::uint32_t rest_passes = 2;

  // The run begins: no pass counted yet.
  explicit ForwardPassRules(std::uint32_t now_ms);

  // Whether a byte now gets a time stamp (the first result of its port in the pass).
  bool Stamp(std::uint32_t now_ms) const;
  // A byte came from either port.
  void ByteSeen(std::uint32_t now_ms);
  // The optical port gave a result of any kind.
  void OpticalResultSeen(std::uint32_t now_ms);
  // End of a pass: true when the optical side's partial block goes now.
  bool BlockResetDue(std::uint32_t now_ms);
  // Milliseconds from now until BlockResetDue next says so.
  std::uint32_t MsUntilBlockReset(std::uint32_t now_ms) const;

 private:
  static constexpr std::uint32_t block_ms = (block_passes + 1) * pass_ms;

  std::uint32_t last_byte_ms_;       // the last byte on either port
  std::uint32_t last_optical_ms_;    // the optical port's last result
  bool optical_idle_reset_ = false;  // the silence since then has dropped the block already
  std::uint32_t count_start_ms_;     // where the count of every 41st pass began
};

}  // namespace QUENDEL_VARIANT
