#include "platform/serial_termios.h"

namespace {

tcflag_t data_bits_flag(int data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

tcflag_t parity_flags(int parity) {
  switch (parity) {
    case 1:
      return PARENB | PARODD;
    case 2:
      return PARENB;
    case 3:
      return PARENB | CMSPAR | PARODD;  // mark: the parity bit always 1
    case 4:
      return PARENB | CMSPAR;  // space: always 0
    default:
      return 0;
  }
}

}  // namespace

speed_t standard_speed(int baudrate) {
  switch (baudrate) {
    case 50:
      return B50;
    case 75:
      return B75;
    case 110:
      return B110;
    case 134:
      return B134;
    case 150:
      return B150;
    case 200:
      return B200;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 500000:
      return B500000;
    case 576000:
      return B576000;
    case 921600:
      return B921600;
    case 1000000:
      return B1000000;
    case 1152000:
      return B1152000;
    case 1500000:
      return B1500000;
    case 2000000:
      return B2000000;
    case 2500000:
      return B2500000;
    case 3000000:
      return B3000000;
    case 3500000:
      return B3500000;
    case 4000000:
      return B4000000;
    default:
      return B0;
  }
}

// Raw bytes both ways, no software flow control, modem lines not watched. Line errors are
// marked in the input in their places (PARMRK; a byte 0xFF comes doubled): a break as
// 0xFF 0x00 0x00, and a byte with a parity or frame error, kept as received, behind 0xFF 0x00.
// INPCK is what makes a driver pass parity and frame errors on at all, so it is set with
// parity off as well, for the frame errors.
void set_line_flags(termios& settings, const SerialSettings& line) {
  settings.c_iflag &=
      ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
  settings.c_iflag |= PARMRK | INPCK;
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
  settings.c_cflag |= CREAD | CLOCAL | data_bits_flag(line.data_bits) | parity_flags(line.parity);
  if (line.stop_bits != 0) settings.c_cflag |= CSTOPB;
  if (line.rts_cts_flow) settings.c_cflag |= CRTSCTS;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
}
