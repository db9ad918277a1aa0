// KComm's watch of the modem lines, for a loop that waits for a change of CTS instead of
// looking at it again and again.
#include "comm/kcomm.h"

// A watch that cannot start leaves the lines to be looked at.
void KComm::WatchModemChanges() {
  if (IsOpen()) Port->watch_modem_changes();
}

ModemChanges KComm::ModemChangesKnown() const {
  return IsOpen() ? Port->modem_changes() : ModemChanges::never;
}

int KComm::ModemChangeFd() const { return IsOpen() ? Port->modem_change_fd() : -1; }
