#pragma once

#include <cstdint>

#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// The forwarding branch's rules that count passes, a pass standing for a millisecond: a byte
// gets a time stamp only after fewer than 20 passes without a byte on either port, and a
// partial block from the optical side goes after more than 40 passes without a result from
// that port, and at every 41st pass whatever the traffic. A loop that waits instead of making
// a pass a millisecond counts its wait as the passes of its milliseconds (Skip).
class ForwardPassRules {
 public:
  // Start of a pass: whether the pass's first byte from ComfortSoft gets a time stamp. The
  // pass counts as idle until a byte comes.
  bool BeginPass();
  // Whether a byte now gets a time stamp (the optical side's first byte of the pass).
  bool Stamp() const { return idle_passes_ < stamp_idle_passes; }
  // A byte came from either port.
  void ByteSeen() { idle_passes_ = 0; }
  // The optical port gave a result of any kind.
  void OpticalResultSeen() { optical_idle_ = 0; }
  // End of a pass: true when the optical side's partial block goes now.
  bool EndPass();
  // `passes` more passes went by without any result (a wait of as many milliseconds): true
  // when the partial block went meanwhile.
  bool Skip(std::uint32_t passes);
  // How many passes from now the partial block next goes (EndPass or Skip reports it then).
  std::uint32_t PassesUntilBlockReset() const;

  static constexpr std::uint32_t stamp_idle_passes = 20;
  static constexpr std::uint32_t block_passes = 40;

 private:
  // Counts `passes` on a counter that goes back to 0 when it exceeds block_passes; true when
  // it did so on the way.
  static bool Advance(std::uint32_t& counter, std::uint32_t passes);

  std::uint32_t idle_passes_ = 0;   // passes since the last byte on either port
  std::uint32_t optical_idle_ = 0;  // passes since the optical port's last result
  std::uint32_t pass_counter_ = 0;  // passes, whatever the traffic
};

}  // namespace QUENDEL_VARIANT
