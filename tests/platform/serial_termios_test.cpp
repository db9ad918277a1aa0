#include "platform/serial_termios.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// What a tty starts with: line editing, echo, CR/LF mapping, software flow control.
termios cooked_line() {
  termios settings{};
  settings.c_iflag = ICRNL | IXON | IXOFF | INPCK | ISTRIP | BRKINT | IMAXBEL;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_lflag = ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN;
  settings.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 5;
  return settings;
}

struct FlagCase {
  SerialSettings line;
  tcflag_t size;
  tcflag_t parity;  // PARENB, PARODD and CMSPAR
  bool two_stop_bits;
};

void PrintTo(const FlagCase& c, std::ostream* out) {
  *out << c.line.baudrate << " " << c.line.data_bits << " parity " << c.line.parity << " stop "
       << c.line.stop_bits << (c.line.rts_cts_flow ? " rtscts" : "");
}

class SerialTermiosTest : public testing::TestWithParam<FlagCase> {};

TEST_P(SerialTermiosTest, LineSettingsBecomeFlags) {
  const FlagCase& c = GetParam();
  termios settings = cooked_line();
  set_line_flags(settings, c.line);
  EXPECT_EQ(settings.c_cflag & CSIZE, c.size);
  EXPECT_EQ(settings.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
  EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, c.two_stop_bits);
  EXPECT_EQ((settings.c_cflag & CRTSCTS) != 0, c.line.rts_cts_flow);
  EXPECT_EQ(settings.c_cflag & (CREAD | CLOCAL | HUPCL), tcflag_t{CREAD | CLOCAL});
  // Raw bytes, nothing translated; a break or a byte with a parity or frame error is marked
  // in its place, and the byte is kept as it came (no ISTRIP, no IGNPAR, no BRKINT).
  EXPECT_EQ(settings.c_iflag, tcflag_t{PARMRK | INPCK});
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(settings.c_cc[VMIN], 0);
  EXPECT_EQ(settings.c_cc[VTIME], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SerialTermiosTest,
    testing::Values(FlagCase{{2400, 8, 0, 0, 0, false, false}, CS8, 0, false},
                    FlagCase{{115200, 8, 2, 2, 1, true, true}, CS8, PARENB, true},
                    FlagCase{{9600, 7, 1, 1, 0, false, false}, CS7, PARENB | PARODD, true},
                    FlagCase{
                        {4800, 6, 3, 0, 0, false, false}, CS6, PARENB | PARODD | CMSPAR, false},
                    FlagCase{{19200, 5, 4, 0, 0, false, false}, CS5, PARENB | CMSPAR, false}));

TEST(SerialTermiosSpeed, StandardRatesHaveConstantsOthersNone) {
  EXPECT_EQ(standard_speed(2400), B2400);
  EXPECT_EQ(standard_speed(4800), B4800);
  EXPECT_EQ(standard_speed(115200), B115200);
  EXPECT_EQ(standard_speed(4000000), B4000000);
  EXPECT_EQ(standard_speed(250000), B0);
  EXPECT_EQ(standard_speed(0), B0);
}

}  // namespace
