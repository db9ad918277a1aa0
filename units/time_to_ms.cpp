/*
 * Formats the time of day in T with truncated milliseconds; negative values wrap, so -0.25 counts
 * as 0.75.
 */
#include <cmath>

#include "toolkit/date_time.h"
#include "toolkit/format.h"
#include "units/console_screen.h"

std::string TimeToMs(double T) {
  double fraction = T - std::trunc(T);
  if (fraction < 0) fraction += 1;
  const auto ms = static_cast<long long>(fraction * static_cast<double>(ms_per_day));
  return TimeToStr(fraction) + Format(":%3.3d", {ms % 1000});
}
