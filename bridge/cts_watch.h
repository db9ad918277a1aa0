#pragma once

#include <cstdint>
#include <optional>

#include "bridge/bridge_port.h"
#include "platform/wait_clock.h"
#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// How often CTS is looked at on a device that has it but does not tell its changes.
inline constexpr int cts_look_ms = 1;

// ComfortSoft's CTS as the bridge loop follows it, in both builds. It holds the state last
// seen (off at the start, so that a CTS already on counts as a change) and reads CTS only
// where it can have changed: at the first look, after the device reported a change, or when
// the next look is due on a device that cannot report one. A device without modem lines (a
// pseudo-terminal) is never read: its CTS cannot change.
class CtsWatch {
 public:
  // Starts the port's watch of its modem lines when `watched`; an unwatched CTS never changes.
  CtsWatch(WaitClock& clock, BridgePort& port, bool watched);

  // CTS's new state when it changed since the last look; nothing otherwise.
  std::optional<bool> Change();

  // What an idle wait watches for the next change: the descriptor that turns readable for it
  // (-1: none), and how long the wait may last at most, `limit_ms` or less.
  int ChangeFd() const;
  int WaitLimitMs(int limit_ms);

 private:
  // Whether CTS may have changed since the last look, by the device's way of telling.
  bool LookDue();
  // Milliseconds on the clock's monotonic time since the last look.
  std::int64_t MsSinceLook();

  WaitClock& clock_;
  BridgePort& port_;
  const bool watched_;
  bool on_ = false;
  bool looked_ = false;
  std::int64_t looked_at_ms_ = 0;
};

}  // namespace QUENDEL_VARIANT
