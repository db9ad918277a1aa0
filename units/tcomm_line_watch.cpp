// TComm's ways for a loop to wait instead of polling: room for output and the watch of the
// modem lines.
#include "units/tcomm.h"

int TComm::OutputFd() const { return COM_INITIALISIERT() ? Port->output_fd() : -1; }

// A watch that cannot start leaves the lines to be looked at; a failing look shows its box.
void TComm::WatchModemChanges() {
  if (COM_INITIALISIERT()) Port->watch_modem_changes();
}

ModemChanges TComm::ModemChangesKnown() const {
  return COM_INITIALISIERT() ? Port->modem_changes() : ModemChanges::never;
}

int TComm::ModemChangeFd() const { return COM_INITIALISIERT() ? Port->modem_change_fd() : -1; }
