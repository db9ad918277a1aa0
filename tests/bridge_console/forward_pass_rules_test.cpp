// The forwarding branch's pass-counted rules on the loop's clock, a pass standing for 16 ms:
// where a byte gets its time stamp, when the optical side's partial block goes after a pause,
// and that the every-41st-pass reset cuts a flood but never a telegram at the line's speed.

#include "bridge/forward_pass_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t start_ms = 5000;
// 41 passes of 16 ms.
constexpr std::uint32_t block_ms = 656;

// The loop at a pass a millisecond from `from` to `until`: the optical port delivers at the
// times in `arrivals`; gives the times at which the partial block went.
std::vector<std::uint32_t> resets(ForwardPassRules& rules, const std::set<std::uint32_t>& arrivals,
                                  std::uint32_t from, std::uint32_t until) {
  std::vector<std::uint32_t> went;
  for (std::uint32_t now = from; now < until; ++now) {
    if (arrivals.count(now) != 0) {
      rules.ByteSeen(now);
      rules.OpticalResultSeen(now);
    }
    if (rules.BlockResetDue(now)) went.push_back(now);
  }
  return went;
}

// Arrival times of `count` deliveries `apart_ms` apart from `first`.
std::set<std::uint32_t> every(std::uint32_t first, std::uint32_t apart_ms, int count) {
  std::set<std::uint32_t> times;
  for (int i = 0; i < count; ++i) times.insert(first + static_cast<std::uint32_t>(i) * apart_ms);
  return times;
}

struct StampCase {
  const char* name;
  std::uint32_t silence_ms;
  bool stamped;
};

class StampAfterSilence : public testing::TestWithParam<StampCase> {};

// A byte gets its stamp after fewer than 20 passes (320 ms) without a byte on either port.
TEST_P(StampAfterSilence, FollowsTheTwentyPassRule) {
  ForwardPassRules rules(start_ms);
  rules.ByteSeen(start_ms + 7);
  EXPECT_EQ(rules.Stamp(start_ms + 7 + GetParam().silence_ms), GetParam().stamped);
}

INSTANTIATE_TEST_SUITE_P(
    Silences, StampAfterSilence,
    testing::Values(StampCase{"NoPause", 0, true}, StampCase{"ByteGap", 5, true},
                    StampCase{"NineteenPasses", 319, true}, StampCase{"TwentyPasses", 320, false},
                    StampCase{"AMinute", 60000, false}),
    [](const testing::TestParamInfo<StampCase>& stamp) { return std::string(stamp.param.name); });

// Without results from the optical port, its partial block goes after 41 passes, once.
TEST(ForwardPassRules, PartialBlockGoesAfterAPauseOfFortyOnePasses) {
  ForwardPassRules rules(start_ms);
  const std::uint32_t last_byte = start_ms + 100;
  const std::vector<std::uint32_t> went =
      resets(rules, {last_byte}, start_ms + 100, start_ms + 1000);
  EXPECT_EQ(went, std::vector<std::uint32_t>{last_byte + block_ms});

  ForwardPassRules waiting(start_ms);
  waiting.OpticalResultSeen(last_byte);
  EXPECT_EQ(waiting.MsUntilBlockReset(last_byte + 6), block_ms - 6)
      << "an idle loop waits until that moment";
}

struct ArrivalCase {
  const char* name;
  std::uint32_t apart_ms;
  int deliveries;
};

void PrintTo(const ArrivalCase& arrival, std::ostream* out) { *out << arrival.name; }

class TelegramAtLineSpeed : public testing::TestWithParam<ArrivalCase> {};

// After a rest, a telegram that comes at the line's speed is never cut, wherever in the
// count of passes it begins.
TEST_P(TelegramAtLineSpeed, IsNeverCutByThePassCount) {
  const ArrivalCase& arrival = GetParam();
  for (std::uint32_t phase = 0; phase < block_ms + 20; ++phase) {
    ForwardPassRules rules(start_ms);
    // Traffic before: the count runs since then.
    rules.OpticalResultSeen(start_ms);
    const std::uint32_t first = start_ms + 40 + phase;
    const std::uint32_t last =
        first + static_cast<std::uint32_t>(arrival.deliveries - 1) * arrival.apart_ms;
    const std::vector<std::uint32_t> went =
        resets(rules, every(first, arrival.apart_ms, arrival.deliveries), first, last + 1);
    ASSERT_TRUE(went.empty()) << "cut at " << went.front() - first << " ms into the telegram";
  }
}

INSTANTIATE_TEST_SUITE_P(Arrivals, TelegramAtLineSpeed,
                         testing::Values(ArrivalCase{"TwelveBytesFiveMsApart", 5, 12},
                                         ArrivalCase{"ThreeByteChunks16MsApart", 16, 4},
                                         ArrivalCase{"ChunksWithJitter", 30, 4}),
                         [](const testing::TestParamInfo<ArrivalCase>& arrival) {
                           return std::string(arrival.param.name);
                         });

// Bytes that never rest for 2 passes (a flood, also in a USB adapter's chunks) get their block
// reset every 41 passes.
TEST(ForwardPassRules, FloodIsResetEveryFortyOnePasses) {
  for (const std::uint32_t apart_ms : {1u, 5u, 16u}) {
    ForwardPassRules rules(start_ms);
    const std::vector<std::uint32_t> went =
        resets(rules, every(start_ms, apart_ms, 3000 / static_cast<int>(apart_ms)), start_ms,
               start_ms + 2000);
    EXPECT_EQ(went, (std::vector<std::uint32_t>{start_ms + block_ms, start_ms + 2 * block_ms,
                                                start_ms + 3 * block_ms}))
        << "deliveries " << apart_ms << " ms apart";
  }
}

}  // namespace
