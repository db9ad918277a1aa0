#pragma once

#include <cstdint>

// The kernel's id of the calling thread (as /proc/self/task lists it); never 0.
std::uint32_t current_thread_id();
