#include "tools/frameferry/run_end.h"

#include "platform/stop_signal.h"

bool RunEnd::Reached() const {
  return stop_signal_received() || can_side_.Terminated() || (!print_only_ && comfortsoft_.Gone());
}

std::vector<int> RunEnd::Fds() const {
  return {can_side_.TerminateFd(), print_only_ ? -1 : comfortsoft_.GoneFd()};
}
