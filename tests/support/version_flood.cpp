/*
 * A thread writes one fixed block per millisecond until the destructor clears the flag and joins
 * it.
 */
#include "tests/support/version_flood.h"

#include <chrono>
#include <utility>

LineFlood::LineFlood(PtyPair& line, std::string one_ms)
    : line_(line), one_ms_(std::move(one_ms)), host_([this] { Flood(); }) {}

LineFlood::~LineFlood() {
  flooding_ = false;
  host_.join();
}

void LineFlood::Flood() {
  auto next = std::chrono::steady_clock::now();
  while (flooding_) {
    line_.write(one_ms_, 1);
    // Counted from the planned time, so a late write is caught up.
    next += std::chrono::milliseconds(1);
    std::this_thread::sleep_until(next);
  }
}
