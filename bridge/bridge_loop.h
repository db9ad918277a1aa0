#pragma once

#include <cstdint>

#include "platform/wait_clock.h"
#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// The output filters of a bridge run. The loop reads them through these references at
// each use, so a change takes effect from its next use on.
struct BridgeFilters {
  const bool& UseElsterTable;  // decoded Elster lines
  const bool& RecvTelegram;    // "recv: " lines of answers
  const bool& CanTelegram;     // "send: " dump lines of requests
  const bool& NotChange;       // writes are neither forwarded nor answered
  const bool& CS_Telegram;     // "send CS: " hex lines of requests
  const bool& RecvCS;          // "recv CS: " hex lines of answers
};

// The bridge loop between ComfortSoft on cs_port and the device side: runs until cs_port
// is closed or a stop is asked, then prints "== stop" and closes the device side.
void Execute(bool& UseElsterTable, bool& RecvTelegram, bool& CanTelegram, bool& NotChange,
             bool& CS_Telegram, bool& RecvCS);

// The six filter flags held together, set as the console bridge runs: decoded Elster lines
// only, and writes reach the table. Whoever holds them may change one during a run.
struct FilterFlags {
  bool use_elster_table = true;
  bool recv_telegram = false;
  bool can_telegram = false;
  bool not_change = false;
  bool cs_telegram = false;
  bool recv_cs = false;

  // The loop's view of these flags, read at each use.
  BridgeFilters filters() const {
    return {use_elster_table, recv_telegram, can_telegram, not_change, cs_telegram, recv_cs};
  }
};

// The bridge loop with these flags.
inline void Execute(FilterFlags& flags) {
  Execute(flags.use_elster_table, flags.recv_telegram, flags.can_telegram, flags.not_change,
          flags.cs_telegram, flags.recv_cs);
}

// A clock of a test's own that the runs wait with and count their passes by, in place of the
// build's wait; null in the programs.
extern WaitClock* bridge_test_clock;

// Answers one complete 12-byte telegram from ComfortSoft.
void handle_telegram(const std::uint8_t request[12], const BridgeFilters& filters);

}  // namespace QUENDEL_VARIANT
