// The forwarding branch's pass-counted rules: a wait that counts as n passes leads to the
// same decisions (time stamps, resets of the optical side's partial block) as n passes made
// one a millisecond.

#include "bridge/forward_pass_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace {

// What the rules decide over a run of passes: per pass, whether a byte from ComfortSoft and
// one from the optical side would get a time stamp, and whether the partial block goes.
struct Decisions {
  std::vector<bool> stamps;
  std::vector<bool> resets;
  bool operator==(const Decisions&) const = default;
};

// One traffic pass: a byte each way.
void busy_pass(ForwardPassRules& rules) {
  rules.BeginPass();
  rules.ByteSeen();
  rules.OpticalResultSeen();
  rules.EndPass();
}

// The passes after a silence, each with its decisions, until `later` passes went by.
Decisions observe(ForwardPassRules rules, int later) {
  Decisions seen;
  for (int pass = 0; pass < later; ++pass) {
    seen.stamps.push_back(rules.BeginPass());
    seen.resets.push_back(rules.EndPass());
  }
  return seen;
}

struct SilenceCase {
  const char* name;
  int busy_passes;     // traffic before the silence
  int idle_passes;     // passes already made in silence
  std::uint32_t wait;  // the silence's further milliseconds
};

void PrintTo(const SilenceCase& silence, std::ostream* out) { *out << silence.name; }

class WaitCountsAsPasses : public testing::TestWithParam<SilenceCase> {};

// The same silence, made pass by pass or counted by one Skip, gives the same reset on the way
// and the same decisions afterwards.
TEST_P(WaitCountsAsPasses, SameDecisionsAsPassesMadeOneAMillisecond) {
  const SilenceCase& silence = GetParam();
  ForwardPassRules by_passes;
  for (int pass = 0; pass < silence.busy_passes; ++pass) busy_pass(by_passes);
  for (int pass = 0; pass < silence.idle_passes; ++pass) {
    by_passes.BeginPass();
    by_passes.EndPass();
  }
  ForwardPassRules by_wait = by_passes;

  bool reset_by_passes = false;
  for (std::uint32_t pass = 0; pass < silence.wait; ++pass) {
    by_passes.BeginPass();
    reset_by_passes = by_passes.EndPass() || reset_by_passes;
  }
  const bool reset_by_wait = by_wait.Skip(silence.wait);

  EXPECT_EQ(reset_by_wait, reset_by_passes);
  EXPECT_EQ(by_wait.Stamp(), by_passes.Stamp());
  EXPECT_EQ(by_wait.PassesUntilBlockReset(), by_passes.PassesUntilBlockReset());
  EXPECT_EQ(observe(by_wait, 90), observe(by_passes, 90));
}

INSTANTIATE_TEST_SUITE_P(Silences, WaitCountsAsPasses,
                         testing::Values(SilenceCase{"NoWait", 3, 0, 0},
                                         SilenceCase{"ShortPause", 3, 0, 5},
                                         SilenceCase{"JustBelowTheStampLimit", 1, 0, 18},
                                         SilenceCase{"AtTheStampLimit", 1, 0, 19},
                                         SilenceCase{"JustBeforeTheReset", 0, 0, 40},
                                         SilenceCase{"OnTheReset", 0, 0, 41},
                                         SilenceCase{"AfterTrafficAcrossTheReset", 25, 10, 30},
                                         SilenceCase{"SeveralResetsLong", 7, 2, 200},
                                         SilenceCase{"AnHour", 7, 2, 3600000}),
                         [](const testing::TestParamInfo<SilenceCase>& silence) {
                           return std::string(silence.param.name);
                         });

// The rules' times in passes, as the Part's counting gives them: a byte after 19 idle passes
// still gets its stamp, after 20 it does not; without optical results the partial block goes
// at the 41st pass, and a result from the optical side starts its count anew.
TEST(ForwardPassRules, StampAndResetFallWhereThePassesSay) {
  ForwardPassRules rules;
  busy_pass(rules);
  rules.Skip(19);
  EXPECT_TRUE(rules.BeginPass()) << "19 idle passes since the byte's pass";
  rules.EndPass();
  EXPECT_FALSE(rules.BeginPass()) << "20 idle passes since the byte's pass";
  rules.EndPass();

  ForwardPassRules fresh;
  EXPECT_EQ(fresh.PassesUntilBlockReset(), 41u);
  EXPECT_FALSE(fresh.Skip(40));
  EXPECT_EQ(fresh.PassesUntilBlockReset(), 1u);
  EXPECT_TRUE(fresh.EndPass()) << "the 41st pass drops the partial block";

  // The optical side's own count restarts with its result; the pass counter does not.
  ForwardPassRules counted;
  counted.Skip(30);
  counted.OpticalResultSeen();
  EXPECT_EQ(counted.PassesUntilBlockReset(), 11u) << "the pass counter falls due first";
}

}  // namespace
