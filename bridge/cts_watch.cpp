/*
 * Turns the level of CTS into single change events. Change looks only when LookDue allows it, and
 * WaitLimitMs shortens an idle wait by the same clock reading, so a polled line gets its look on
 * time.
 */
#include "bridge/cts_watch.h"

#include <algorithm>

inline namespace QUENDEL_VARIANT {

CtsWatch::CtsWatch(WaitClock& clock, BridgePort& port, bool watched)
    : clock_(clock), port_(port), watched_(watched) {
  if (watched_) port_.WatchModemChanges();
}

std::optional<bool> CtsWatch::Change() {
  if (!LookDue()) return std::nullopt;
  looked_ = true;
  looked_at_ms_ = clock_.MonotonicMs();
  const bool on = port_.CTS();
  if (on == on_) return std::nullopt;
  on_ = on;
  return on;
}

int CtsWatch::ChangeFd() const { return watched_ ? port_.ModemChangeFd() : -1; }

int CtsWatch::WaitLimitMs(int limit_ms) {
  if (!watched_ || port_.ModemChangesKnown() != ModemChanges::polled) return limit_ms;
  // The first look is due at once, so the wait must not delay it.
  if (!looked_) return 0;
  const std::int64_t since_ms = MsSinceLook();
  if (since_ms >= cts_look_ms) return 0;
  // With limit_ms 20 and a look 0 ms ago, the wait is min(20, 1 - 0) = 1 ms.
  return std::min(limit_ms, cts_look_ms - static_cast<int>(since_ms));
}

std::int64_t CtsWatch::MsSinceLook() { return clock_.MonotonicMs() - looked_at_ms_; }

bool CtsWatch::LookDue() {
  if (!watched_) return false;
  switch (port_.ModemChangesKnown()) {
    case ModemChanges::never:
      return false;
    case ModemChanges::reported:
      return !looked_ || clock_.Readable(port_.ModemChangeFd());
    case ModemChanges::polled:
      return !looked_ || MsSinceLook() >= cts_look_ms;
  }
  return false;
}

}  // namespace QUENDEL_VARIANT
