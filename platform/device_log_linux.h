#pragma once

#include <cstdio>

// A line-buffered stream over a character device's descriptor that is open non-blocking:
// its writes never wait (see open_log_to_append). It owns the descriptor, also when it
// cannot be made (null then).
std::FILE* device_log_stream(int fd);
