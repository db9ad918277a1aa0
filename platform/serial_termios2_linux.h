#pragma once

// Baud rates that termios has no B-constant for, through the kernel's termios2 call.
// Each returns 0 or the errno value of its failure.
int set_any_baud_rate(int fd, int baudrate);
int get_baud_rates(int fd, int& input, int& output);
