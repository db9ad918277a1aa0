// TComm's time stamps in its monitor window.
#include <cmath>
#include <cstdlib>

#include "toolkit/date_time.h"
#include "units/console_wnd.h"
#include "units/tcomm.h"

namespace {

constexpr TColor time_stamp_colour = 0xFF00FF;  // magenta

}  // namespace

void TComm::WriteNow() {
  TDateTime now = Clock();
  if (TimeStamps.every_call) {
    WriteTime(now);
    return;
  }
  std::int64_t since_last = std::llround((now - LastTimeStamp) * ms_per_day);
  if (std::llabs(since_last) > 20) WriteTime(now);
  // Updated even when no stamp was written, so the gap runs from the previous call: once calls
  // come 15 ms apart, no further stamp appears until a pause exceeds 20 ms.
  LastTimeStamp = now;
}

void TComm::WriteTime(TDateTime T) {
  TConsoleWnd* window = Monitor.Window();
  if (window == nullptr) return;
  // A stamp starts on a fresh line unless the cursor is already at column 0.
  if (window->CursorPos.X != 0) window->writeln();
  TColor colour = window->Foreground;
  window->Foreground = time_stamp_colour;
  window->write(FormatDateTime(TimeStamps.pattern, T));
  window->Foreground = colour;
}
