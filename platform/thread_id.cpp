/*
 * Gives the calling thread's gettid value, which is positive, so the unsigned cast preserves it.
 */
#include "platform/thread_id.h"

#include <unistd.h>

std::uint32_t current_thread_id() { return static_cast<std::uint32_t>(gettid()); }
