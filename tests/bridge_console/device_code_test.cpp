// The device code: from a number in the version field, else probed through the device side.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bridge_console/bridge_fixture.h"

namespace {

struct KennwortCase {
  const char* text;
  std::uint16_t code;
  const char* printed;
};

void PrintTo(const KennwortCase& c, std::ostream* out) {
  *out << "version field \"" << c.text << '"';
}

class SetKennwortTest : public BridgeTest, public testing::WithParamInterface<KennwortCase> {};

TEST_P(SetKennwortTest, TakesTheCodeFromTextOrTable) {
  const KennwortCase& c = GetParam();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(set_kennwort(c.text));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  EXPECT_EQ(kennwort, c.code);
}

// The built-in table's 0x601 answers GERAETE_ID with 0x4a07.
INSTANTIATE_TEST_SUITE_P(
    VersionField, SetKennwortTest,
    testing::Values(KennwortCase{"0", 0, "Kennwort: 0  Version: 0-00\n"},
                    KennwortCase{"letters", 0, "Kennwort: 0  Version: 0-00\n"},
                    KennwortCase{"0x4B02rest", 0x4B02, "Kennwort: 19202  Version: 75-02\n"},
                    KennwortCase{"65535", 0xFFFF, "Kennwort: 65535  Version: 255-255\n"},
                    KennwortCase{"-", 0, "Kennwort: 0  Version: 0-00\n"},
                    KennwortCase{"", 0x4a07, "Kennwort: 18951  Version: 74-07\n"},
                    KennwortCase{"-5", 0x4a07, "Kennwort: 18951  Version: 74-07\n"},
                    KennwortCase{"0x", 0x4a07, "Kennwort: 18951  Version: 74-07\n"},
                    KennwortCase{"65536", 0x4a07, "Kennwort: 18951  Version: 74-07\n"}));

class QueryKennwortTest : public BridgeTest {};

TEST_F(QueryKennwortTest, SoftwareNumberAloneGivesNotAvailable) {
  std::vector<scan_data> rows = {{0x500, 0x000b, 0x0000}, {0x500, 0x0199, 0x0123}};
  UseRows(rows);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(set_kennwort(""));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Kennwort: 32768  Version: not available\n");
  EXPECT_EQ(kennwort, 0x8000);
}

TEST_F(QueryKennwortTest, NoUsableRowFails) {
  std::vector<scan_data> rows = {{0x180, 0x000c, 0x00d7}};
  UseRows(rows);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(set_kennwort(""));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ungueltiges Kennwort\n");
  EXPECT_EQ(kennwort, 0);
}

TEST_F(QueryKennwortTest, NullModemSideNeedsNoCode) {
  device_side = dsNullModem;
  kennwort = 7;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(set_kennwort("5"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(kennwort, 0);
}

}  // namespace
