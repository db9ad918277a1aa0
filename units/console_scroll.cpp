// The console screen's view: scroll ranges, scroll steps, cursor tracking and the cell under
// a pixel.
#include <algorithm>

#include "units/console_screen.h"

std::int32_t NewPosition(std::int32_t Code, std::int32_t Pos, std::int32_t Page, std::int32_t Line,
                         std::int32_t Range) {
  std::int32_t page_step = Line > 0 ? (Page / Line) * Line : 0;
  switch (Code) {
    case 33:
      Pos -= page_step;
      break;
    case 34:
      Pos += page_step;
      break;
    case 35:
      // Overshoots on purpose; the limit below brings it back to Range - Page.
      Pos = Range;
      break;
    case 36:
      Pos = 0;
      break;
    case 38:
      Pos -= Line;
      break;
    case 40:
      Pos += Line;
      break;
    default:
      break;
  }
  if (Pos < 0) Pos = 0;
  if (Pos > Range - Page) Pos = Range - Page;
  return Pos;
}

void ConsoleScreen::FormResize() {
  View.HorzIncrement = CellWidth;
  View.VertIncrement = CellHeight;
  View.HorzRange = std::max(0, ScreenSize.X * CellWidth);
  View.VertRange = std::max(0, ScreenSize.Y * CellHeight);
  View.H = std::min(View.H, View.HorzRange);
  View.V = std::min(View.V, View.VertRange);
  // Called even when the position is unchanged, because the ranges may have changed.
  ViewScrolled();
}

void ConsoleScreen::ScrollTo(std::int32_t X, std::int32_t Y) {
  X = std::max(0, std::min(X, View.HorzRange));
  Y = std::max(0, std::min(Y, View.VertRange));
  // An unchanged position ends here, without calling the hook.
  if (X == View.H && Y == View.V) return;
  View.H = X;
  View.V = Y;
  ViewScrolled();
}

void ConsoleScreen::TrackCursor() {
  if (!CursorTracking) return;
  // The inner minimum moves the view up to a cursor above it, the outer maximum down to one below
  // it. With 16 pixel cells, an area of 160 and V = 0, row 12 gives 13 * 16 - 160 = 48.
  std::int32_t v = std::max(std::min(View.V, CursorPos.Y * CellHeight),
                            (CursorPos.Y + 1) * CellHeight - View.AreaHeight);
  std::int32_t h = std::max(std::min(View.H, CursorPos.X * CellWidth),
                            (CursorPos.X + 1) * CellWidth - View.AreaWidth);
  ScrollTo(h, v);
}

void ConsoleScreen::WindowScroll(bool Horizontal, std::int32_t Code) {
  std::int32_t h = View.H, v = View.V;
  if (Horizontal) {
    // Sideways a page is half the area, so 640 pixels move by about 320.
    h = NewPosition(Code, h, View.AreaWidth / 2, CellWidth, View.HorzRange);
  } else {
    v = NewPosition(Code, v, View.AreaHeight, CellHeight, View.VertRange);
  }
  ScrollTo(h, v);
}

void ConsoleScreen::FormMouseWheel(std::int32_t WheelDelta) {
  // One line per event, however large the delta is.
  if (WheelDelta > 0) WindowScroll(false, 38);
  if (WheelDelta < 0) WindowScroll(false, 40);
}

void ConsoleScreen::CharCoordinates(TPoint& P, std::int32_t X, std::int32_t Y) const {
  // Without a cell size P keeps its old value.
  if (CellWidth <= 0 || CellHeight <= 0) return;
  P.X = (X + View.H) / CellWidth + 1;
  P.Y = (Y + View.V) / CellHeight + 1;
}
