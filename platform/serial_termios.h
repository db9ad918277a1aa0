#pragma once

#include <termios.h>

#include "platform/serial_device.h"

// The termios speed constant of a baud rate, or B0 for a rate that has none.
speed_t standard_speed(int baudrate);

// Writes the line settings (all but the speed and the modem lines) into a termios record: raw
// bytes, data bits, parity, stop bits and hardware flow control.
void set_line_flags(termios& settings, const SerialSettings& line);
