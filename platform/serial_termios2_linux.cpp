// Alone in its file: the kernel's <asm/termbits.h> defines its own struct termios, which
// clashes with the C library's <termios.h>.
#include "platform/serial_termios2_linux.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

int set_any_baud_rate(int fd, int baudrate) {
  struct termios2 settings;
  if (ioctl(fd, TCGETS2, &settings) != 0) return errno;
  settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = static_cast<speed_t>(baudrate);
  settings.c_ospeed = static_cast<speed_t>(baudrate);
  if (ioctl(fd, TCSETS2, &settings) != 0) return errno;
  return 0;
}

int get_baud_rates(int fd, int& input, int& output) {
  struct termios2 settings;
  if (ioctl(fd, TCGETS2, &settings) != 0) return errno;
  input = static_cast<int>(settings.c_ispeed);
  output = static_cast<int>(settings.c_ospeed);
  return 0;
}
