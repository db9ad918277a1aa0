// The monitor ring: what it keeps when the renderer does not take codes out.
#include "units/monitor_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace {

std::vector<std::uint32_t> drain(MonitorRing& ring) {
  std::vector<std::uint32_t> codes;
  while (std::uint32_t code = ring.Get()) codes.push_back(code);
  return codes;
}

struct RingCase {
  int stored;
  std::uint32_t first_kept;  // codes are 1, 2, 3, ...
  int kept;
};

void PrintTo(const RingCase& c, std::ostream* out) { *out << "stored " << c.stored; }

class MonitorRingTest : public testing::TestWithParam<RingCase> {};

TEST_P(MonitorRingTest, KeepsTheNewest1023Codes) {
  MonitorRing ring;
  for (int code = 1; code <= GetParam().stored; ++code) ring.Put(static_cast<std::uint32_t>(code));
  std::vector<std::uint32_t> codes = drain(ring);
  ASSERT_EQ(codes.size(), static_cast<std::size_t>(GetParam().kept));
  for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], GetParam().first_kept + i);
}

INSTANTIATE_TEST_SUITE_P(Stores, MonitorRingTest,
                         testing::Values(RingCase{0, 1, 0}, RingCase{1, 1, 1},
                                         RingCase{1023, 1, 1023}, RingCase{1024, 2, 1023},
                                         RingCase{2000, 978, 1023}));

TEST(MonitorRing, GoesOnAfterBeingEmptiedAcrossTheWrap) {
  MonitorRing ring;
  for (std::uint32_t code = 1; code <= 1000; ++code) ring.Put(code);
  drain(ring);
  for (std::uint32_t code = 1; code <= 100; ++code) ring.Put(0xA0000000 | code);
  std::vector<std::uint32_t> codes = drain(ring);
  ASSERT_EQ(codes.size(), 100u);
  EXPECT_EQ(codes.front(), 0xA0000001u);
  EXPECT_EQ(codes.back(), 0xA0000064u);
  EXPECT_EQ(ring.Get(), 0u);
}

// Only the code that finds the ring empty says so: the renderer's wake-up, once per batch,
// also across the wrap and when a full ring drops its oldest code.
TEST(MonitorRing, PutTellsWhenItFilledAnEmptyRing) {
  MonitorRing ring;
  EXPECT_TRUE(ring.Put(1));
  EXPECT_FALSE(ring.Put(2));
  for (std::uint32_t code = 3; code <= 1500; ++code) EXPECT_FALSE(ring.Put(code)) << code;
  ring.Get();
  EXPECT_FALSE(ring.Put(1501));  // one taken, still not empty
  drain(ring);
  EXPECT_TRUE(ring.Put(1502));
  EXPECT_EQ(drain(ring), std::vector<std::uint32_t>{1502});
}

}  // namespace
