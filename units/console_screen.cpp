/*
 * Keeps a console's screen as three parallel buffers of characters, foregrounds and backgrounds,
 * and changes them through sizing, clearing, colour and cursor calls. Cells are reached through
 * ScreenIndex, which maps a logical row to its place in the ring that RingOrigin turns. A change
 * goes into the buffers first and to the drawing hooks after, so that a window can draw from what
 * the buffers hold. Without buffers, the clearing and cursor calls touch no cell.
 */
#include "units/console_screen.h"

#include <algorithm>

TConsoleCallBack ConsoleCallBack = nullptr;
TCommCallBack CommCallBack = nullptr;

ConsoleScreen::ConsoleScreen() {
  ScreenBackground = Background;
  // During construction the virtual call inside reaches this class's empty ApplySizeConstraints,
  // so a derived window must set the size again to get its own limits.
  SetScreenSize(ScreenSize);
  ClrScr();
}

ConsoleScreen::~ConsoleScreen() = default;

void ConsoleScreen::MyDestroy() { SetScreenSize({0, 0}); }

void ConsoleScreen::SetScreenSize(TPoint Size) {
  ScreenChars = {};
  ScreenFore = {};
  ScreenBack = {};
  RingOrigin = 0;
  ScreenSize = Size;
  // A zero or negative size ends here with empty buffers, since clamping to 0..-1 has no valid
  // result.
  if (Size.X <= 0 || Size.Y <= 0) return;
  std::size_t cells = static_cast<std::size_t>(Size.X) * static_cast<std::size_t>(Size.Y);
  ScreenChars.resize(cells);
  ScreenFore.resize(cells);
  ScreenBack.resize(cells);
  // A smaller buffer would leave the cursor or a window corner outside it until the caller
  // clears; they are pulled inside so that no cell access leaves the buffers.
  for (TPoint* point : {&CursorPos, &WindowMin, &WindowMax}) {
    point->X = std::clamp(point->X, 0, Size.X - 1);
    point->Y = std::clamp(point->Y, 0, Size.Y - 1);
  }
  ApplySizeConstraints();
}

void ConsoleScreen::NewScreenSize(std::int32_t Cols, std::int32_t Rows) {
  if (Cols <= 0 || Rows <= 0 || (TPoint{Cols, Rows} == ScreenSize)) {
    ClrScr();
    return;
  }
  SetScreenSize({Cols, Rows});
  ClrScr();
  if (FormVisible()) {
    Relayout();
  } else {
    // A hidden window is not laid out now; the flag makes the next FormShow do it once.
    RelayoutPending = true;
  }
}

void ConsoleScreen::FormShow() {
  if (!RelayoutPending) return;
  // Cleared before the call, so that a FormShow reached from within Relayout returns at once.
  RelayoutPending = false;
  Relayout();
}

void ConsoleScreen::LowVideo() {
  // Drops the top bit of each non-zero channel: 0xFFFFFF becomes 0x7F7F7F.
  if (Foreground & 0x0000FF) Foreground &= 0x00FFFF7F;
  if (Foreground & 0x00FF00) Foreground &= 0x00FF7FFF;
  if (Foreground & 0xFF0000) Foreground &= 0x007FFFFF;
}

void ConsoleScreen::HighVideo() {
  // A channel of zero stays zero, which keeps black black: 0x00007F becomes 0x0000FF.
  if (Foreground & 0x0000FF) Foreground |= 0x80;
  if (Foreground & 0x00FF00) Foreground |= 0x8000;
  if (Foreground & 0xFF0000) Foreground |= 0x800000;
}

void ConsoleScreen::Window(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
  // Limits a 1-based corner to 1..size and makes it 0-based: with 80 columns, 0 gives 0 and 100
  // gives 79.
  auto clamp = [](std::int32_t value, std::int32_t size) {
    return std::max(1, std::min(value, size)) - 1;
  };
  WindowMin = {clamp(X1, ScreenSize.X), clamp(Y1, ScreenSize.Y)};
  WindowMax = {clamp(X2, ScreenSize.X), clamp(Y2, ScreenSize.Y)};
}

void ConsoleScreen::CursorTo(std::int32_t X, std::int32_t Y) {
  // In a window of columns 10 to 19, X = 15 is cut to 9 and lands on column 19.
  CursorPos.X = WindowMin.X + std::max(0, std::min(X, WindowMax.X - WindowMin.X));
  CursorPos.Y = WindowMin.Y + std::max(0, std::min(Y, WindowMax.Y - WindowMin.Y));
}

std::int32_t ConsoleScreen::ScreenIndex(std::int32_t X, std::int32_t Y) const {
  std::int32_t row = Y;
  // With 25 rows and RingOrigin 3, logical row 23 is stored as row 26 % 25 = 1.
  if (ScreenSize.Y > 1 && RingOrigin > 0) row = (Y + RingOrigin) % ScreenSize.Y;
  return row * ScreenSize.X + X;
}

std::uint8_t* ConsoleScreen::ScreenPtr(std::int32_t X, std::int32_t Y) {
  return ScreenChars.data() + ScreenIndex(X, Y);
}

// Stores the character in the current colours without drawing; the result tells the caller whether
// a redraw is needed.
bool ConsoleScreen::SaveChar(std::int32_t X, std::int32_t Y, std::uint8_t Ch) {
  if (ScreenChars.empty()) return false;
  std::int32_t index = ScreenIndex(X, Y);
  bool changed = false;
  if (ScreenChars[index] != Ch) {
    ScreenChars[index] = Ch;
    changed = true;
  }
  if (!ScreenFore.empty() && !ScreenBack.empty()) {
    if (ScreenFore[index] != Foreground) {
      ScreenFore[index] = Foreground;
      changed = true;
    }
    if (ScreenBack[index] != Background) {
      ScreenBack[index] = Background;
      changed = true;
    }
  }
  return changed;
}

bool ConsoleScreen::WholeScreen() const {
  return WindowMin == TPoint{0, 0} && WindowMax == TPoint{ScreenSize.X - 1, ScreenSize.Y - 1};
}

void ConsoleScreen::BlankCells(std::int32_t from, std::int32_t to, std::int32_t row) {
  for (std::int32_t x = from; x <= to; ++x) SaveChar(x, row, blank);
}

void ConsoleScreen::ClrScr() {
  WindowMin = {0, 0};
  WindowMax = {ScreenSize.X - 1, ScreenSize.Y - 1};
  ClrWindow();
}

void ConsoleScreen::ClrWindow() {
  CursorPos = WindowMin;
  if (ScreenChars.empty() || ScreenFore.empty() || ScreenBack.empty()) return;
  // Only a clear of the full screen changes the colour used outside the buffer; clearing a smaller
  // text window leaves it.
  if (WholeScreen()) ScreenBackground = Background;
  for (std::int32_t y = WindowMin.Y; y <= WindowMax.Y; ++y) {
    for (std::int32_t x = WindowMin.X; x <= WindowMax.X; ++x) {
      std::int32_t index = ScreenIndex(x, y);
      ScreenChars[index] = blank;
      ScreenFore[index] = Foreground;
      ScreenBack[index] = Background;
    }
  }
  RedrawCells(WindowMin.X, WindowMin.Y, WindowMax.X, WindowMax.Y);
}

void ConsoleScreen::ClrEol() {
  bool changed = false;
  for (std::int32_t x = CursorPos.X; x <= WindowMax.X; ++x) {
    if (SaveChar(x, CursorPos.Y, blank)) changed = true;
  }
  // ShowText takes an exclusive end, hence the + 1.
  if (changed) ShowText(CursorPos.X, WindowMax.X + 1);
}

void ConsoleScreen::ShowText(std::int32_t X1, std::int32_t X2) {
  if (X1 < X2 && FormShowing()) TextOutput(X1, CursorPos.Y, X2 - X1);
}

void ConsoleScreen::UpdateCursor() {
  if (ScreenFore.empty() || ScreenBack.empty()) return;
  std::int32_t index = ScreenIndex(CursorPos.X, CursorPos.Y);
  // Inverting twice restores the colours, so the cursor must be hidden before CursorPos moves;
  // otherwise the second call would invert a different cell.
  ScreenFore[index] ^= 0xFFFFFF;
  ScreenBack[index] ^= 0xFFFFFF;
  TextOutput(CursorPos.X, CursorPos.Y, 1);
  CursorShown = !CursorShown;
  UpdateWindow();
}

void ConsoleScreen::ShowCursor() {
  if (!CursorShown) UpdateCursor();
}

void ConsoleScreen::HideCursor() {
  if (CursorShown) UpdateCursor();
}

void ConsoleScreen::TextOutput(std::int32_t, std::int32_t, std::int32_t) {}

void ConsoleScreen::RedrawCells(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

void ConsoleScreen::ScrollCellsUp(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

void ConsoleScreen::PutOnClipboard(const std::string&) {}

ConsoleConstraints ConsoleSizeConstraints(TPoint Size, std::int32_t CellWidth,
                                          std::int32_t CellHeight, const ConsoleMetrics& m) {
  ConsoleConstraints c;
  std::int32_t menu = m.HasMenu ? m.Menu : 0;
  // 80 columns of 8 pixels with a 16 pixel bar and no frame give 656 on a wider screen, or 640
  // once a hidden bar is taken off.
  c.MaxWidth = std::min(Size.X * CellWidth + m.VScrollWidth, m.ScreenWidth) + 2 * m.FrameX;
  if (!m.VScrollVisible) c.MaxWidth -= m.VScrollWidth;
  c.MaxHeight = std::min(Size.Y * CellHeight + m.HScrollHeight + menu + m.Caption, m.ScreenHeight) +
                2 * m.FrameY;
  if (!m.HScrollVisible) c.MaxHeight -= m.HScrollHeight;
  c.MinWidth = m.VScrollWidth + 16 * CellWidth + 2 * m.FrameX;
  c.MinHeight = m.HScrollHeight + 4 * CellHeight + 2 * m.FrameY + m.Caption;
  return c;
}
