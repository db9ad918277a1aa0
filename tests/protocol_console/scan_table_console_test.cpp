/*
 * Runs a read, a foreign sender, an identification and a write against the built-in table in the
 * console build and compares the answers with fixed telegrams.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "protocol/cs_telegram.h"
#include "protocol/scan_table.h"
#include "tests/support/scan_table_fixture.h"

namespace {

// The console build tests the sender inside cs_classify; the scan table's
// answers must come out as in the window build.
TEST_F(ScanTableTest, ConsoleBuildAnswersAsTheWindowBuild) {
  struct Case {
    const char* request;
    bool answered;
    const char* answer;
  };
  const Case cases[] = {
      {"0d 00 03 01 00 fa 00 0c 00 00 01 17", true, "03000d0200fa000c00d701ef"},
      {"0e 00 03 01 00 fa 00 0c 00 00 01 18", false, nullptr},
      {"0d 00 0d 01 00 0b 00 00 00 00 00 26", false, nullptr},
      {"0d 00 03 00 00 fa 00 0c 01 23 01 3a", true, "555555555555555555550352"},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 12> request{}, answer{};
    ASSERT_TRUE(hex_to_cs(request.data(), c.request, false));
    EXPECT_EQ(simulate_cs_request(request.data(), answer.data()), c.answered) << c.request;
    // Without an answer there is no expected text, and a null pointer must not reach the
    // comparison.
    if (!c.answered) continue;
    char text[25];
    cs_to_hex(answer.data(), text);
    EXPECT_STREQ(text, c.answer) << c.request;
  }
  // The code must come from the table's rows, not be left at its default.
  EXPECT_NE(scan_kennwort, default_scan_kennwort);
}

}  // namespace
