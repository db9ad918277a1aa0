#pragma once

#include <vector>

#include "comm/kcan_cs.h"
#include "comm/kcan_elster.h"

// When frameferry's run ends, in its start-up (the device-code query and the second after it)
// as in the relay: at a stop, or once the device on either side is gone, its loss reported
// once. The CAN side's device is gone when its receive thread, whose read reported the loss,
// has ended with it; ComfortSoft's port, whose input waits unread all through the start-up,
// is looked at without reading it, and a device found gone there is reported by that look.
// A print-only run has no such port.
class RunEnd {
 public:
  RunEnd(KCanElster& can_side, KCanCS& comfortsoft, bool print_only)
      : can_side_(can_side), comfortsoft_(comfortsoft), print_only_(print_only) {}

  // A ComfortSoft device found gone is reported once, as a failing read would report it.
  bool Reached() const;
  // Readable once the device on either side is gone, for a wait that the end cuts short (the
  // system clock's waits end at a stop by themselves).
  std::vector<int> Fds() const;

 private:
  // The device on the CAN side gone: its receive thread has ended (its terminate flag).
  bool CanSideGone() const;
  // Readable once the CAN side's device is gone: the receive thread's terminate descriptor.
  int CanSideGoneFd() const;
  // Looks whether the device on ComfortSoft's side is gone and reports it once; never gone in a
  // print-only run.
  bool ReportIfComfortSoftGone() const;
  // Readable once ComfortSoft's device is gone; -1 in a print-only run.
  int ComfortSoftGoneFd() const;

  KCanElster& can_side_;
  KCanCS& comfortsoft_;
  bool print_only_;
};
