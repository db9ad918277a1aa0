#include "tests/support/version_flood.h"

#include <chrono>
#include <string_view>

VersionFlood::VersionFlood(PtyPair& line) : line_(line), host_([this] { Flood(); }) {}

VersionFlood::~VersionFlood() {
  flooding_ = false;
  host_.join();
}

void VersionFlood::Flood() {
  constexpr std::string_view one_ms_of_requests = "V\rV\rV\rV\rV\rV\r";
  auto next = std::chrono::steady_clock::now();
  while (flooding_) {
    line_.write(one_ms_of_requests, 1);
    next += std::chrono::milliseconds(1);
    std::this_thread::sleep_until(next);
  }
}
