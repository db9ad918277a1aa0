/*
 * Checks which kind cs_classify gives a telegram in the console build, where a sender other than
 * 0x0d makes it invalid.
 */
#include <gtest/gtest.h>

#include <array>

#include "protocol/build_variant.h"
#include "protocol/cs_classify.h"
#include "protocol/cs_telegram.h"

namespace {

TEST(CsClassifyConsoleTest, ForeignSenderIsInvalidButIdentificationIsNot) {
  static_assert(console_build, "this test belongs to the console build");
  const struct {
    const char* text;  // ten bytes, the sum is added
    int kind;
  } cases[] = {
      {"0d00030100fa000c0000", cs_read},
      {"0e00030100fa000c0000", cs_invalid},  // a window build reads this
      {"0e000300000c12340000", cs_invalid},
      {"0000030100fa000c0000", cs_invalid},
      {"0d000300000c12340000", cs_write_short},
      {"0d000d01000b00000000", cs_identification},
      {"0d00000000fa015b0000", cs_identification},
      {"0d000001000c00000000", cs_invalid},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 12> telegram{};
    // With true the sum is computed, so no case can be invalid merely because of its sum and the
    // kind depends on the ten bytes given.
    ASSERT_TRUE(hex_to_cs(telegram.data(), c.text, true)) << c.text;
    EXPECT_EQ(cs_classify(telegram.data()), c.kind) << c.text;
  }
}

}  // namespace
