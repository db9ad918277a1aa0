// The device code: from a number in the version field, else probed through the device side.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bridge_console/bridge_fixture.h"
#include "tests/support/case_printing.h"

namespace {

using case_printing::PrintTo;

// One text for set_kennwort, with the code it must leave in kennwort and the exact line it must
// print, newline included.
struct KennwortCase {
  const char* text;
  std::uint16_t code;
  const char* printed;
};

// GoogleTest picks this overload by the argument's type, so a failing case is shown by its version
// field text.
void PrintTo(const KennwortCase& c, std::ostream* out) {
  *out << "version field \"" << c.text << '"';
}

class SetKennwortTest : public BridgeTest, public testing::WithParamInterface<KennwortCase> {};

// The printed version is the code's high byte, then its low byte with at least two digits: 0x4B02
// is 19202 and prints as 75-02. Text such as "letters" counts as 0 and still succeeds, while "-5",
// "0x" and "65536" end with the code from the scan table.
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

// Asked through the device side: the probe rows come from the scan table given here.
struct QueryCase {
  const char* name;
  DeviceSide side;
  std::vector<scan_data> rows;
  const char* text;
  bool found;
  const char* printed;
  std::uint16_t code;
};

class QueryKennwortTest : public BridgeTest, public testing::WithParamInterface<QueryCase> {};

TEST_P(QueryKennwortTest, ProbesTheDeviceSide) {
  const QueryCase& c = GetParam();
  // GetParam gives a const case, so UseRows gets a local copy that lives until the test body ends.
  std::vector<scan_data> rows = c.rows;
  UseRows(rows);
  device_side = c.side;
  // No case expects 7, so a final 0 shows that set_kennwort cleared the old code.
  kennwort = 7;
  testing::internal::CaptureStdout();
  EXPECT_EQ(set_kennwort(c.text), c.found);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  EXPECT_EQ(kennwort, c.code);
}

// A zero in row 0x000b with a value only in 0x0199 gives 0x8000, printed as 32768 without version
// numbers. With dsNullModem even the number "5" is not taken: the call returns false, prints
// nothing and leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Probes, QueryKennwortTest,
    testing::Values(
        QueryCase{"SoftwareNumberAloneGivesNotAvailable",
                  dsSimulation,
                  {{0x500, 0x000b, 0x0000}, {0x500, 0x0199, 0x0123}},
                  "",
                  true,
                  "Kennwort: 32768  Version: not available\n",
                  0x8000},
        QueryCase{"NoUsableRowFails",
                  dsSimulation,
                  {{0x180, 0x000c, 0x00d7}},
                  "",
                  false,
                  "ungueltiges Kennwort\n",
                  0},
        QueryCase{
            "NullModemSideNeedsNoCode", dsNullModem, {{0x180, 0x000c, 0x00d7}}, "5", false, "", 0}),
    CaseName());

}  // namespace
