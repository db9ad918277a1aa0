/*
 * Combines the stop signal and the loss of either device into one end condition, with descriptors
 * to wait on.
 */
#include "tools/frameferry/run_end.h"

#include "platform/stop_signal.h"

bool RunEnd::Reached() const {
  // ComfortSoft's port is looked at last, so a stop or a lost CAN side ends the run without that
  // look and its report.
  return stop_signal_received() || CanSideGone() || ReportIfComfortSoftGone();
}

std::vector<int> RunEnd::Fds() const { return {CanSideGoneFd(), ComfortSoftGoneFd()}; }

bool RunEnd::CanSideGone() const { return can_side_.Terminated(); }

int RunEnd::CanSideGoneFd() const { return can_side_.TerminateFd(); }

bool RunEnd::ReportIfComfortSoftGone() const { return !print_only_ && comfortsoft_.ReportIfGone(); }

int RunEnd::ComfortSoftGoneFd() const { return print_only_ ? -1 : comfortsoft_.GoneFd(); }
