// The CAN drivers' monitor text of monitor codes.
#include "comm/kcomm_vcl_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/string_monitor_text.h"

namespace {

// Feeds lists of 32-bit monitor codes to render_vcl_code and compares the joined text with the
// expected one. A code's high bits tell the kind of event and its low bits carry the value:
// 0xC001C200 is an open whose low part 0x1C200 is 115200 baud. A case also picks the byte form,
// which decides how sent and received bytes are written.
struct VclTextCase {
  const char* name;
  std::vector<std::uint32_t> codes;
  VclByteForm form;
  const char* text;
};

// Lets a failure message show the case's name instead of the raw bytes of the struct.
void PrintTo(const VclTextCase& c, std::ostream* out) { *out << c.name; }

class VclMonitorTextTest : public testing::TestWithParam<VclTextCase> {};

TEST_P(VclMonitorTextTest, RendersCodes) {
  // One collector takes the codes of a case in order, so blanks, points and line ends between
  // neighbours are compared too.
  StringMonitorText out;
  for (std::uint32_t code : GetParam().codes) render_vcl_code(code, 3, GetParam().form, out);
  EXPECT_EQ(out.text, GetParam().text);
}

// With no flag set, 0x21 and 0x7E show as characters, while 0x20 and 0x7F beside them show as
// decimal numbers in angle brackets.
constexpr VclByteForm plain{};

INSTANTIATE_TEST_SUITE_P(
    Codes, VclMonitorTextTest,
    testing::Values(
        VclTextCase{"open", {0xC001C200}, plain, " <open 115200 / COM3>\r\n"},
        VclTextCase{"acknowledgement", {0x2000007A, 0x2000000D}, plain, ".z.<13>"},
        VclTextCase{"bytes_outside_print",
                    {0x480000AA, 0x20000020, 0x20000021, 0x2000007E, 0x2000007F, 0x48000000},
                    plain,
                    " <170>.<32>.!.~.<127> <0>"},
        VclTextCase{"settings",
                    {0xA0000020, 0xA0000003, 0xA0000010, 0xA0000038, 0xA0010064},
                    plain,
                    " <parity0> <dtr true> <stopbits0> <bits8> <delay 100>"},
        VclTextCase{"break_shows_nothing", {0xA0000040, 0x48000074}, plain, " t"},
        VclTextCase{"line_errors_by_number",
                    {0x80000018, 0x8000001A},
                    plain,
                    "<err 0x18:>\r\n<err 0x1a:>\r\n"},
        VclTextCase{"close", {0xD001C200}, plain, " <close 115200>\r\n"},
        VclTextCase{"line_ends_as_themselves",
                    {0x2000000D, 0x2000000A, 0x20000009},
                    VclByteForm{true, false, false},
                    ".\r.\n.<9>"},
        VclTextCase{
            "hexadecimal", {0x480000AA, 0x2000007A}, VclByteForm{false, true, false}, " aa.7a"},
        VclTextCase{"decimal", {0x2000007A}, VclByteForm{false, false, true}, ".<122>"}),
    [](const testing::TestParamInfo<VclTextCase>& param_info) {
      // The name becomes part of the test's name, so it must be unique in the list and hold
      // letters, digits and underscores alone.
      return std::string(param_info.param.name);
    });

}  // namespace
