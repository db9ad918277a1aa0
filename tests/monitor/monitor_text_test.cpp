// The serial port monitor's text of monitor codes.
#include "units/monitor_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/escaped_text.h"
#include "tests/support/string_monitor_text.h"

namespace {

// Renders lists of 32-bit monitor codes with render_comm_code and compares the joined text with
// the expected one. The high bits tell the kind of code and the low bits carry the value:
// 0xC0000960 is an open whose low part 0x960 is 2400 baud. A byte under 0x48 was sent and gets a
// blank in front, one under 0x20 was received and gets a point.
struct TextCase {
  const char* name;
  std::vector<std::uint32_t> codes;
  const char* text;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

// The port number travels beside the codes because no code carries it. Each call starts with an
// empty collector, so nothing is left over from an earlier rendering.
std::string render(const std::vector<std::uint32_t>& codes, std::int32_t com_port_nr) {
  StringMonitorText out;
  for (std::uint32_t code : codes) render_comm_code(code, com_port_nr, out);
  return out.text;
}

class CommMonitorTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(CommMonitorTextTest, RendersCodes) {
  EXPECT_EQ(render(GetParam().codes, 3), GetParam().text);
}

// For line errors the low bits are flags, named from the lowest up: 0x1A is 0x02 + 0x08 + 0x10,
// hence OVERRUN FRAME BREAK. A bit without a name, such as 0x200, shows in the number alone. In
// settings the last hexadecimal digit is the value, so 0xA0000038 gives bits8.
INSTANTIATE_TEST_SUITE_P(
    Codes, CommMonitorTextTest,
    testing::Values(
        // Open COM3 at 2400 baud, RTS on, 0x0D sent, 0x55 received, close.
        TextCase{"session",
                 {0xC0000960, 0xA0000001, 0x4800000D, 0x20000055, 0xD0000960},
                 " <open 2400 / COM3>\r\n <rts true> 0D.55 <close 2400>\r\n"},
        TextCase{
            "open_at_zero_baud_keeps_the_line", {0xC0000000, 0x48000041}, " <open 0 / COM3> 41"},
        TextCase{"largest_rate", {0xC00FFFFF}, " <open 1048575 / COM3>\r\n"},
        TextCase{"rts_dtr",
                 {0xA0000000, 0xA0000001, 0xA0000002, 0xA0000003},
                 " <rts false> <rts true> <dtr false> <dtr true>"},
        TextCase{"settings",
                 {0xA0000012, 0xA0000022, 0xA0000038, 0xA000001F, 0xA000003F},
                 " <stopbits2> <parity2> <bits8> <stopbits15> <bits15>"},
        TextCase{"break_and_delays",
                 {0xA0000040, 0xA0010064, 0xA0011170, 0xA001FFFF, 0xA0010000},
                 " <Break> <delay 100> <delay 4464> <delay 65535> <delay 0>"},
        TextCase{"control_values_without_text",
                 {0xA0000004, 0xA000000F, 0xA0000041, 0xA000FFFF, 0xA0020000, 0x48000001},
                 " 01"},
        TextCase{"named_line_errors",
                 {0x80000018, 0x80000100, 0x8000011F},
                 "<err 0x18: FRAME BREAK>\r\n<err 0x100: TXFULL>\r\n"
                 "<err 0x11F: RXOVER OVERRUN RXPARITY FRAME BREAK TXFULL>\r\n"},
        TextCase{"unnamed_line_error_bits_show_in_the_number",
                 {0x8000001A, 0x80000200, 0x8000FFFF},
                 "<err 0x1A: OVERRUN FRAME BREAK>\r\n<err 0x200:>\r\n"
                 "<err 0xFFFF: RXOVER OVERRUN RXPARITY FRAME BREAK TXFULL>\r\n"},
        TextCase{"bytes_in_upper_case",
                 {0x480000AA, 0x200000FF, 0x20000000, 0x4800000A},
                 " AA.FF.00 0A"}),
    [](const testing::TestParamInfo<TextCase>& param_info) {
      // Must be unique within the list, since the test's name is built from it.
      return std::string(param_info.param.name);
    });

// The same code gives COM8 or COM0 depending on the number passed at rendering; 0 is printed like
// any other number.
TEST(CommMonitorText, OpenNamesThePortNumberOfTheMoment) {
  EXPECT_EQ(render({0xC0001C20}, 8), " <open 7200 / COM8>\r\n");
  EXPECT_EQ(render({0xC0001C20}, 0), " <open 7200 / COM0>\r\n");
}

}  // namespace
