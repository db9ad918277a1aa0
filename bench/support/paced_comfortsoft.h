#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"

// How a line hands bytes over: so many a write, so far apart.
struct LinePace {
  std::size_t bytes_per_write;
  std::chrono::milliseconds apart;
};
// ComfortSoft's line at 2400 baud with 12 bits a character: a byte every 5 ms.
inline constexpr LinePace comfortsoft_pace{1, std::chrono::milliseconds(5)};

// Writes `telegram` on `line` at `pace`; false when the line did not take it.
inline bool write_at_pace(PtyPair& line, const CsTelegram& telegram, const LinePace& pace) {
  for (std::size_t at = 0; at < telegram.size(); at += pace.bytes_per_write) {
    if (at > 0) std::this_thread::sleep_for(pace.apart);
    const std::size_t count = std::min(pace.bytes_per_write, telegram.size() - at);
    const auto first = telegram.begin() + static_cast<long>(at);
    if (!line.write(std::vector<std::uint8_t>(first, first + static_cast<long>(count)))) {
      return false;
    }
  }
  return true;
}

// Writes the telegram as ComfortSoft's port does; the moment the last byte went.
inline std::optional<std::chrono::steady_clock::time_point> send_at_line_pace(
    PtyPair& line, const CsTelegram& telegram) {
  if (!write_at_pace(line, telegram, comfortsoft_pace)) return std::nullopt;
  return std::chrono::steady_clock::now();
}

// A read of AUSSENTEMP from a bridge that echoes each byte and answers from the built-in
// table, sent at the line's pace: the milliseconds from its last byte to the answer's, or
// nothing when the right answer did not come within limit_ms.
inline std::optional<double> paced_read_through_bridge(PtyPair& line, int limit_ms) {
  const auto sent = send_at_line_pace(line, cs_read_telegram(0x180, 0x000c));
  if (!sent) return std::nullopt;
  const std::vector<std::uint8_t> came = line.read_exactly(24, limit_ms);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *sent).count();
  const CsTelegram answer = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
  if (came.size() != 24 || !std::equal(answer.begin(), answer.end(), came.begin() + 12))
    return std::nullopt;
  return ms;
}

// A telegram with a wrong sum, handed over at once: a bridge prints an "invalid" line and
// refuses it at once, so a run of these fills its console fast.
inline bool refused_at_once(ComfortSoftStandin& comfortsoft, int limit_ms) {
  CsTelegram wrong_sum = cs_identification_telegram();
  wrong_sum[11] ^= 0xFF;
  return comfortsoft.exchange(wrong_sum, limit_ms) == cs_ack_telegram(false);
}
