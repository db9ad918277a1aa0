// The serial port unit's plain procedures: the CRC and the error text.
#include "units/comm_procs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Holds the unit's plain procedures to known results; 0xFEE8 is the published check value of
// CRC-16/UMTS for the nine digits.
TEST(CommCrc, IsCrc16Umts) {
  const std::string check = "123456789";
  EXPECT_EQ(CRC(reinterpret_cast<const std::uint8_t*>(check.data()), 9), 0xFEE8);
  // A lone lowest bit comes out as the polynomial itself, 0x8005.
  const std::uint8_t one = 0x01;
  EXPECT_EQ(CRC(&one, 1), 0x8005);
  // A length of zero or less gives 0, even with a valid pointer.
  EXPECT_EQ(CRC(&one, 0), 0);
  EXPECT_EQ(CRC(&one, -3), 0);
}

TEST(CommSysErrorText, GivesTheSystemsTextOrTheCode) {
  EXPECT_EQ(SysErrorText(ENOENT), std::strerror(ENOENT));
  // Numbers without a system text come back in the fallback form, a negative one with its sign.
  EXPECT_EQ(SysErrorText(987654), "\"GetLastError\": 987654");
  EXPECT_EQ(SysErrorText(-2), "\"GetLastError\": -2");
}

TEST(CommWordBool, TrueHasAllBitsSet) {
  EXPECT_EQ(word_bool(true), 0xFFFF);
  EXPECT_EQ(word_bool(false), 0);
}

}  // namespace
