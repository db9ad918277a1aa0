#pragma once

#include <vector>

#include "comm/kcan_cs.h"
#include "comm/kcan_elster.h"

// When frameferry's run ends, in its start-up (the device-code query and the second after it)
// as in the relay: at a stop, or once the device on either side is gone. The CAN side's
// receive thread ends with its device; ComfortSoft's port, whose input waits unread all
// through the start-up, is looked at without reading it. A print-only run has no such port.
class RunEnd {
 public:
  RunEnd(KCanElster& can_side, KCanCS& comfortsoft, bool print_only)
      : can_side_(can_side), comfortsoft_(comfortsoft), print_only_(print_only) {}

  // A ComfortSoft device found gone is reported once, as a failing read would report it.
  bool Reached() const;
  // Readable once a device is gone, for a wait that the end cuts short (the system clock's
  // waits end at a stop by themselves).
  std::vector<int> Fds() const;

 private:
  KCanElster& can_side_;
  KCanCS& comfortsoft_;
  bool print_only_;
};
