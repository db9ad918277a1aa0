#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

// Reads what reaches `fd` (a terminal's far end, a pipe's reading end) into `got` until
// done(got) holds, for at most `limit`; whether it came to hold. The kernel hands written
// bytes on at its own pace, so on a busy machine neither a number of tries nor a quiet gap
// marks the end of what is on its way: a test waits for what it must see. `meanwhile`, when
// given, runs before the first look and then every `step` while the wait goes on (a test that
// must go on writing for the bytes to come). An end of file or a read error ends the wait.
bool read_until_text(int fd, std::string& got,
                     const std::function<bool(const std::string& got)>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(60),
                     const std::function<void()>& meanwhile = {},
                     std::chrono::milliseconds step = std::chrono::milliseconds(10));

// The condition that `got` holds at least `bytes` bytes: enough to judge it against an
// expectation of that length.
inline std::function<bool(const std::string&)> holds_at_least(std::size_t bytes) {
  return [bytes](const std::string& got) { return got.size() >= bytes; };
}
