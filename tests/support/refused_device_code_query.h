#pragma once

#include <vector>

#include "protocol/scan_table.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"

// Plays a telegram device that refuses each request of frameferry's start-up device-code
// query with a telegram that cs_to_frame cannot take, so that every probe row fails at once
// and the query ends without a stop.
inline void refuse_device_code_query(PtyPair& can_line) {
  CsTelegram refusal = cs_read_answer_telegram(0x601, 0x000b, 0);
  refusal[0] = 0x1D;
  cs_seal(refusal);
  for (int row = 0; row + 1 < kennwort_probe_count; ++row) {
    if (can_line.read_exactly(12, 5000).size() != 12) return;
    can_line.write(std::vector<std::uint8_t>(refusal.begin(), refusal.end()));
  }
}
