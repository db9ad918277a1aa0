/*
 * Checks line settings against their allowed ranges, stopping at the first one outside, and picks
 * out the errno values that mean a vanished device.
 */
#include "platform/serial_device.h"

#include <cerrno>

int serial_settings_error(const SerialSettings& settings) {
  if (settings.baudrate <= 0) return EINVAL;
  if (settings.data_bits < 5 || settings.data_bits > 8) return EINVAL;
  if (settings.parity < 0 || settings.parity > 4) return EINVAL;
  if (settings.stop_bits < 0 || settings.stop_bits > 2) return EINVAL;
  return 0;
}

bool serial_device_gone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }
