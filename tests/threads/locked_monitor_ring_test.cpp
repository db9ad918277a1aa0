// The CAN drivers' monitor ring: two threads push while a third takes codes out.
#include "units/locked_monitor_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Codes of pusher p: 0x20000000 + (p << 16) + sequence, never 0.
constexpr std::uint32_t code_of(std::uint32_t pusher, std::uint32_t sequence) {
  // Pusher 1's fifth code is 0x20010005. The sequence has 16 bits to itself, so more than 65535
  // codes per pusher would spill into the pusher's number.
  return 0x20000000u | (pusher << 16) | sequence;
}

struct Taken {
  std::vector<std::uint32_t> of[2];
  int foreign = 0;
};

// Takes codes until the pushers are done and the ring is empty.
Taken take_while_pushing(LockedMonitorRing& ring, std::uint32_t per_pusher) {
  std::atomic<int> running{2};
  std::vector<std::thread> pushers;
  for (std::uint32_t p = 0; p < 2; ++p) {
    pushers.emplace_back([&ring, &running, p, per_pusher] {
      for (std::uint32_t s = 1; s <= per_pusher; ++s) ring.Put(code_of(p, s));
      --running;
    });
  }
  Taken taken;
  for (;;) {
    // Read before Get: a pusher may put its last codes and finish right after an empty Get, and a
    // later look at running would end the loop with those codes still in the ring.
    bool done = running == 0;
    std::uint32_t code = ring.Get();
    if (code == 0) {
      if (done) break;
      std::this_thread::yield();
      continue;
    }
    std::uint32_t p = (code >> 16) & 0xFFF;
    // There are two pushers, so any other number or top digit shows a value that neither of them
    // put.
    if ((code & 0xF0000000) != 0x20000000 || p > 1) {
      ++taken.foreign;
    } else {
      taken.of[p].push_back(code & 0xFFFF);
    }
  }
  for (auto& pusher : pushers) pusher.join();
  return taken;
}

TEST(LockedMonitorRing, LosesNoCodeBelowItsSize) {
  LockedMonitorRing ring;
  Taken taken = take_while_pushing(ring, 511);
  EXPECT_EQ(taken.foreign, 0);
  for (auto& codes : taken.of) {
    ASSERT_EQ(codes.size(), 511u);
    for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], i + 1);
  }
}

TEST(LockedMonitorRing, UnderFloodDropsOnlyWholeCodesAndKeepsEachThreadsOrder) {
  LockedMonitorRing ring;
  Taken taken = take_while_pushing(ring, 60000);
  EXPECT_EQ(taken.foreign, 0);
  for (auto& codes : taken.of) {
    // Gaps are allowed here, since dropped codes leave them; a repeat or a swap is not.
    for (std::size_t i = 1; i < codes.size(); ++i) ASSERT_LT(codes[i - 1], codes[i]);
  }
}

}  // namespace
