#include "tools/busmimic/log_replay.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/can_frames.h"

namespace {

constexpr std::uint32_t hour_ms = 3600000;

// A log covering 08:00 to 18:00, one frame per hour, counters 8..18.
std::vector<KCanFrame> DayLog() {
  std::vector<KCanFrame> frames;
  for (std::uint32_t hour = 8; hour <= 18; ++hour) {
    KCanFrame frame = MakeFrame(0x180, {0x62, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x01});
    frame.counter = hour;
    frame.ms = hour * hour_ms;
    frames.push_back(frame);
  }
  return frames;
}

// Runs the replay loop's two steps at one moment, as one pass of the program does.
std::vector<std::uint32_t> Pass(LogReplay& replay, std::uint32_t now, int passes = 1) {
  std::vector<std::uint32_t> played;
  for (int i = 0; i < passes; ++i) {
    if (const KCanFrame* frame = replay.TakeDue(now)) played.push_back(frame->counter);
    replay.RewindAfterMidnight(now);
  }
  return played;
}

TEST(LogReplay, StartsAtTheFirstFrameNotEarlierThanNow) {
  const std::vector<KCanFrame> log = DayLog();
  struct Case {
    std::uint32_t now;
    std::uint32_t index;
  };
  for (const Case& c : {Case{0, 0}, Case{8 * hour_ms, 0}, Case{8 * hour_ms + 1, 1},
                        Case{12 * hour_ms, 4}, Case{18 * hour_ms + 1, 11}}) {
    LogReplay replay(log.data(), static_cast<std::int32_t>(log.size()));
    replay.Start(c.now);
    EXPECT_EQ(replay.Index(), c.index) << c.now;
  }
}

TEST(LogReplay, OneDueFramePerPassAndADayCycle) {
  const std::vector<KCanFrame> log = DayLog();
  LogReplay replay(log.data(), static_cast<std::int32_t>(log.size()));
  replay.Start(12 * hour_ms);

  EXPECT_EQ(Pass(replay, 12 * hour_ms), std::vector<std::uint32_t>{12});
  EXPECT_TRUE(Pass(replay, 12 * hour_ms + 1000).empty()) << "13:00 is not due yet";
  EXPECT_EQ(Pass(replay, 15 * hour_ms, 5), (std::vector<std::uint32_t>{13, 14, 15}))
      << "frames that fell due together go one per pass";
  EXPECT_EQ(Pass(replay, 23 * hour_ms, 10), (std::vector<std::uint32_t>{16, 17, 18}));
  EXPECT_TRUE(Pass(replay, 23 * hour_ms + 59 * 60000).empty()) << "nothing after 18:00";

  // First pass after midnight: back to the start, and the morning plays from 08:00.
  EXPECT_TRUE(Pass(replay, 1000).empty());
  EXPECT_EQ(replay.Index(), 0u);
  EXPECT_TRUE(Pass(replay, 7 * hour_ms).empty());
  EXPECT_EQ(Pass(replay, 8 * hour_ms), std::vector<std::uint32_t>{8});
}

TEST(LogReplay, FramesAllBeforeTheStartWaitForMidnight) {
  const std::vector<KCanFrame> log = DayLog();
  LogReplay replay(log.data(), static_cast<std::int32_t>(log.size()));
  replay.Start(20 * hour_ms);
  EXPECT_TRUE(Pass(replay, 20 * hour_ms, 3).empty());
  EXPECT_TRUE(Pass(replay, 23 * hour_ms, 3).empty());
  EXPECT_TRUE(Pass(replay, 10 * 60000 - 1).empty());
  EXPECT_EQ(replay.Index(), 0u);
  EXPECT_EQ(Pass(replay, 9 * hour_ms, 3), (std::vector<std::uint32_t>{8, 9}));
}

TEST(LogReplay, RewindOnlyInTheFirstTenMinutesAndOnlyBeforeTheMorningFrames) {
  // A log with a frame at 00:05 and one at 03:00: in the first ten minutes the index must not
  // jump back while the next frame lies before 04:00, or the early frames would repeat.
  std::vector<KCanFrame> log = DayLog();
  KCanFrame early = log[0];
  early.counter = 1;
  early.ms = 5 * 60000;
  KCanFrame night = log[0];
  night.counter = 3;
  night.ms = 3 * hour_ms;
  log.insert(log.begin(), {early, night});
  LogReplay replay(log.data(), static_cast<std::int32_t>(log.size()));
  replay.Start(0);
  EXPECT_EQ(Pass(replay, 6 * 60000), std::vector<std::uint32_t>{1});
  EXPECT_EQ(replay.Index(), 1u) << "next frame at 03:00: no rewind";
  EXPECT_TRUE(Pass(replay, 7 * 60000, 3).empty());
  EXPECT_EQ(Pass(replay, 3 * hour_ms), std::vector<std::uint32_t>{3});

  LogReplay late(log.data(), static_cast<std::int32_t>(log.size()));
  late.Start(23 * hour_ms);
  Pass(late, 10 * 60000);  // 00:10:00.000 is past the window
  EXPECT_EQ(late.Index(), log.size());
}

TEST(LogReplay, ALogEndingInsideTheWindowPlaysOncePerNight) {
  // Frames at 00:01 and 00:02 only: once through, the index stands at the end inside the
  // window again, and a second rewind would send both frames over and over until 00:10.
  std::vector<KCanFrame> log = DayLog();
  log.resize(2);
  log[0].counter = 1;
  log[0].ms = 60000;
  log[1].counter = 2;
  log[1].ms = 120000;
  LogReplay replay(log.data(), static_cast<std::int32_t>(log.size()));
  replay.Start(12 * hour_ms);
  EXPECT_EQ(Pass(replay, 120000, 10), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(Pass(replay, 300000, 10).empty()) << "played again in the same night";
  EXPECT_TRUE(Pass(replay, 12 * hour_ms).empty());
  EXPECT_EQ(Pass(replay, 120000, 10), (std::vector<std::uint32_t>{1, 2})) << "the next night";
}

TEST(LogReplay, EmptyLogPlaysNothing) {
  LogReplay replay(nullptr, 0);
  replay.Start(0);
  EXPECT_TRUE(Pass(replay, 0, 3).empty());
  EXPECT_EQ(replay.Index(), 0u);
}

TEST(IsReplaySkipped, SenderOf0x680AndResponsesToItsGroup) {
  EXPECT_TRUE(is_replay_skipped(MakeFrame(0x680, {0x31, 0x00, 0xfa, 0x00, 0x0c, 0, 0})));
  EXPECT_TRUE(is_replay_skipped(MakeFrame(0x180, {0xd2, 0x00, 0xfa, 0x00, 0x0c, 0, 0})));
  EXPECT_FALSE(is_replay_skipped(MakeFrame(0x180, {0x62, 0x00, 0xfa, 0x00, 0x0c, 0, 0})));
  EXPECT_FALSE(is_replay_skipped(MakeFrame(0x681, {0x31, 0x00, 0xfa, 0x00, 0x0c, 0, 0})));
}

}  // namespace

// A loop that sleeps until MsUntilDue says something can happen (and paces passes that found
// work at 1 ms) plays the same frames at the same moments as one pass every millisecond.
TEST(LogReplay, SleepingUntilDueMakesTheSameDecisionsAsAPassEveryMillisecond) {
  std::vector<KCanFrame> log = DayLog();
  KCanFrame early = log[0];
  early.counter = 1;
  early.ms = 5 * 60000;
  log.insert(log.begin(), early);  // 00:05, replayed after each midnight's rewind
  log.push_back(log.back());       // two frames falling due together at 18:00
  log.back().counter = 19;
  const std::uint64_t from = 17 * hour_ms + 59 * 60000;
  const std::uint64_t until = 48ull * hour_ms + 6 * 60000;  // 00:06 of the second night

  struct Play {
    std::uint64_t at;
    std::uint32_t counter;
    bool operator==(const Play&) const = default;
  };
  auto run = [&](bool sleeping) {
    LogReplay replay(log.data(), static_cast<std::int32_t>(log.size()));
    replay.Start(static_cast<std::uint32_t>(from));
    std::vector<Play> plays;
    for (std::uint64_t t = from; t < until;) {
      const auto now = static_cast<std::uint32_t>(t % LogReplay::day_ms);
      const KCanFrame* frame = replay.TakeDue(now);
      if (frame != nullptr) plays.push_back({t, frame->counter});
      replay.RewindAfterMidnight(now);
      const std::uint32_t wait = sleeping && frame == nullptr ? replay.MsUntilDue(now) : 1;
      t += wait == 0 ? 1 : wait;
    }
    return plays;
  };
  const std::vector<Play> every_ms = run(false);
  // 18:00 twice; after midnight 00:05, then 08:00 to 18:00 (twice at 18:00); 00:05 again.
  ASSERT_EQ(every_ms.size(), 16u);
  EXPECT_EQ(run(true), every_ms);
}
