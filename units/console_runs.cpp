// The console screen's cells as the window draws them: the cells under a pixel rectangle,
// and one row's cells split into runs of equal colours.
#include <algorithm>

#include "units/console_screen.h"

// The result is at least 1, so a caller that steps by it always moves on.
std::int32_t ColorLength(const TColor* Colors, std::int32_t Count) {
  std::int32_t n = 1;
  while (n < Count && Colors[n] == Colors[0]) ++n;
  return n;
}

// The end column and row are exclusive. Starts round down and ends round up, so partly covered
// cells are included: with 8-pixel cells and no scrolling, pixels 10 to 20 give columns 1 and 2.
ConsoleScreen::CellRange ConsoleScreen::PaintCells(std::int32_t left, std::int32_t top,
                                                   std::int32_t right, std::int32_t bottom) const {
  CellRange range{};
  // Avoids dividing by zero; the range stays all zero and thus empty.
  if (CellWidth <= 0 || CellHeight <= 0) return range;
  range.FirstColumn = std::max(0, (View.H + left) / CellWidth);
  range.EndColumn = (right + View.H + CellWidth - 1) / CellWidth;
  range.FirstRow = std::max(0, (View.V + top) / CellHeight);
  range.EndRow = (bottom + View.V + CellHeight - 1) / CellHeight;
  return range;
}

// The runs point into ScreenChars, so they have to be used before the cells change.
void ConsoleScreen::CellRuns(std::int32_t X, std::int32_t Y, std::int32_t Count,
                             std::vector<CellRun>& runs) {
  runs.clear();
  if (ScreenChars.empty() || ScreenFore.empty() || ScreenBack.empty()) return;
  const std::int32_t columns = ScreenSize.X;
  // Clamped to stay inside the buffers; if X or Y lies beyond the screen, the loop ends before
  // using this index.
  std::int32_t index = ScreenIndex(std::min(columns - 1, X), std::min(ScreenSize.Y - 1, Y));
  const std::int32_t end = X + Count;
  for (std::int32_t col = X; col < end;) {
    if (col >= columns || Y >= ScreenSize.Y) {
      // Everything beyond the screen becomes one run without characters, in the default colours.
      runs.push_back({col, end - col, FontColorCache, ScreenBackground, nullptr});
      break;
    }
    std::int32_t n = std::min(end - col, columns - col);
    // The shorter colour run wins: 5 equal backgrounds and 3 equal foregrounds give 3 cells.
    n = std::min(ColorLength(&ScreenBack[index], n), ColorLength(&ScreenFore[index], n));
    runs.push_back({col, n, ScreenFore[index], ScreenBack[index], &ScreenChars[index]});
    index += n;
    col += n;
  }
}

void ConsoleScreen::FormMouseDown(TMouseButton Button, TShiftSet Shift, std::int32_t X,
                                  std::int32_t Y) {
  // Other clicks leave LastClick as it was.
  if (Button == mbLeft && (ClickCapture || (Shift & ssDouble))) CharCoordinates(LastClick, X, Y);
}
