#include "bridge/forward_pass_rules.h"

#include <algorithm>

inline namespace QUENDEL_VARIANT {

namespace {

// Past the stamp rule's limit an idle count says nothing more: it stops here.
constexpr std::uint32_t idle_count_cap = 1u << 30;

}  // namespace

bool ForwardPassRules::BeginPass() {
  const bool stamp = Stamp();
  idle_passes_ = std::min(idle_passes_ + 1, idle_count_cap);
  return stamp;
}

bool ForwardPassRules::EndPass() {
  const bool optical_reset = Advance(optical_idle_, 1);
  const bool pass_reset = Advance(pass_counter_, 1);
  return optical_reset || pass_reset;
}

bool ForwardPassRules::Skip(std::uint32_t passes) {
  idle_passes_ = std::min(idle_passes_ + std::min(passes, idle_count_cap), idle_count_cap);
  const bool optical_reset = Advance(optical_idle_, passes);
  const bool pass_reset = Advance(pass_counter_, passes);
  return optical_reset || pass_reset;
}

std::uint32_t ForwardPassRules::PassesUntilBlockReset() const {
  return block_passes + 1 - std::max(optical_idle_, pass_counter_);
}

bool ForwardPassRules::Advance(std::uint32_t& counter, std::uint32_t passes) {
  // Each pass adds one, and a count above block_passes goes back to 0: the count runs
  // through block_passes + 1 values.
  const std::uint64_t reached = std::uint64_t{counter} + passes;
  counter = static_cast<std::uint32_t>(reached % (block_passes + 1));
  return reached > block_passes;
}

}  // namespace QUENDEL_VARIANT
