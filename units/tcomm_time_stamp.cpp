// TComm's time stamps in its monitor window.
#include <cmath>
#include <cstdlib>

#include "toolkit/date_time.h"
#include "units/console_wnd.h"
#include "units/tcomm.h"

namespace {

constexpr TColor time_stamp_colour = 0xFF00FF;  // magenta
constexpr double ms_per_day = 86400000.0;

}  // namespace

void TComm::WriteNow() {
  TDateTime now = Clock();
  if (TimeStamps.every_call) {
    WriteTime(now);
    return;
  }
  std::int64_t since_last = std::llround((now - LastTimeStamp) * ms_per_day);
  if (std::llabs(since_last) > 20) WriteTime(now);
  LastTimeStamp = now;
}

void TComm::WriteTime(TDateTime T) {
  if (!Monitor) return;
  if (Monitor->CursorPos.X != 0) Monitor->writeln();
  TColor colour = Monitor->Foreground;
  Monitor->Foreground = time_stamp_colour;
  Monitor->write(FormatDateTime(TimeStamps.pattern, T));
  Monitor->Foreground = colour;
}
