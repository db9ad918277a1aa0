// The console screen's output: the byte interpreter and the write family built on it.
#include <algorithm>
#include <limits>

#include "toolkit/date_time.h"
#include "units/code_pages.h"
#include "units/console_screen.h"

// The columns of the cursor's row written since the last redraw, and whether a cell changed.
struct ConsoleScreen::Span {
  // L is the first column and R the one after the last, so equal values mean an empty span.
  std::int32_t L = 0, R = 0;
  bool changed = false;
};

// Cells are stored at once but drawn late: the span collects the columns touched in the current
// row, and ShowText draws them at a carriage return, when the row is left, or at the end of the
// buffer.
void ConsoleScreen::WriteBuf(const std::uint8_t* Buf, std::uint16_t Count) {
  HideCursor();
  Span span{CursorPos.X, CursorPos.X, false};
  auto store = [&](std::uint8_t ch) {
    if (SaveChar(CursorPos.X, CursorPos.Y, ch)) span.changed = true;
  };
  for (std::uint16_t i = 0; i < Count; ++i) {
    std::uint8_t byte = Buf[i];
    TPoint& pos = CursorPos;
    switch (byte) {
      case 0x07:
        Beep();
        break;
      case 0x08:
        // Backspace stops at the window's left edge and does not return to the row above.
        if (pos.X > WindowMin.X) {
          --pos.X;
          store(blank);
          span.L = std::min(span.L, pos.X);
        }
        break;
      case 0x09: {
        if (TabWidth == 0) break;  // no tab stops
        // Stops count from the window's left edge: with TabWidth 8 and the cursor 3 columns in, n
        // is 5; exactly on a stop it is 8. The loop also ends at the right edge, so a tab does not
        // spill into the next row.
        std::int32_t n = TabWidth - ((pos.X - WindowMin.X) % TabWidth);
        while (n > 0 && pos.X <= WindowMax.X) {
          store(blank);
          ++pos.X;
          span.R = std::max(span.R, pos.X);
          --n;
        }
        if (pos.X > WindowMax.X) NewLine(span);
        break;
      }
      case 0x0A:
        NewLine(span);
        break;
      case 0x0D:
        // Draws before the span restarts at the left edge, which would otherwise forget the
        // columns written so far.
        ShowText(span.L, span.R);
        pos.X = WindowMin.X;
        span.L = span.R = pos.X;
        break;
      default:
        if (byte < 0x20) break;  // other control bytes are ignored
        store(ChangeOemToAnsi ? OemToAnsiByte(byte) : byte);
        ++pos.X;
        span.R = std::max(span.R, pos.X);
        // The wrap happens as soon as the last column is filled. A text that fills the row exactly
        // and then sends CR LF therefore moves down two rows.
        if (pos.X > WindowMax.X) NewLine(span);
        break;
    }
  }
  if (span.changed) ShowText(span.L, span.R);
  if (AutoTracking) TrackCursor();
}

// Draws what is pending before the cursor leaves the row, because a span describes one row only.
// Below the window's last row the cursor stays on that row and the text scrolls instead.
void ConsoleScreen::NewLine(Span& span) {
  if (span.changed) ShowText(span.L, span.R);
  span = Span{};
  CursorPos.X = WindowMin.X;
  ++CursorPos.Y;
  if (CursorPos.Y <= WindowMax.Y) return;
  CursorPos.Y = WindowMax.Y;
  ScrollTextWindowUp();
}

void ConsoleScreen::ScrollTextWindowUp() {
  if (WholeScreen()) {
    // The old top row becomes the new bottom row; no cell moves.
    RingOrigin = RingOrigin == std::numeric_limits<std::int32_t>::max() ? 0 : RingOrigin + 1;
    // With 25 rows and the origin at 24, the next origin is 25 % 25 = 0.
    if (ScreenSize.Y > 1) RingOrigin %= ScreenSize.Y;
  } else if (HasBuffers() && !ScreenFore.empty() && !ScreenBack.empty()) {
    // Goes from top to bottom, so each row is copied upwards before the next step overwrites it.
    for (std::int32_t row = WindowMin.Y; row < WindowMax.Y; ++row) {
      for (std::int32_t x = WindowMin.X; x <= WindowMax.X; ++x) {
        std::int32_t to = ScreenIndex(x, row), from = ScreenIndex(x, row + 1);
        ScreenChars[to] = ScreenChars[from];
        ScreenFore[to] = ScreenFore[from];
        ScreenBack[to] = ScreenBack[from];
      }
    }
  }
  // Must follow the scrolling: after a ring step, the bottom row is the old top row and still
  // holds its text.
  BlankCells(WindowMin.X, WindowMax.X, WindowMax.Y);
  if (FormShowing()) ScrollCellsUp(WindowMin.X, WindowMin.Y, WindowMax.X, WindowMax.Y);
}

void ConsoleScreen::WriteChar(std::uint8_t Ch) { WriteBuf(&Ch, 1); }

void ConsoleScreen::write(const std::string& S) {
  // Takes texts of up to 65535 bytes, the range of WriteBuf's count.
  WriteBuf(reinterpret_cast<const std::uint8_t*>(S.data()), static_cast<std::uint16_t>(S.size()));
}

// A null pointer writes nothing.
void ConsoleScreen::write(const char* S) { write(std::string(S ? S : "")); }

void ConsoleScreen::write(const std::string& Fmt, std::initializer_list<FormatArg> Args) {
  write(Format(Fmt, Args));
}

void ConsoleScreen::write(std::int32_t Value) { write("%d", {Value}); }

void ConsoleScreen::write(double Value) { write("%g", {Value}); }

void ConsoleScreen::write(const void* P) { write("%8.8p", {P}); }

void ConsoleScreen::write(TVarArgs Args) {
  // Elements are written in order with nothing between them.
  for (const TVarRec& arg : Args) write(VarRecText(arg));
}

void ConsoleScreen::writeln() { write("\r\n"); }

void ConsoleScreen::writeln(const std::string& S) {
  write(S);
  writeln();
}

void ConsoleScreen::writeln(const char* S) {
  write(S);
  writeln();
}

void ConsoleScreen::writeln(const std::string& Fmt, std::initializer_list<FormatArg> Args) {
  write(Fmt, Args);
  writeln();
}

void ConsoleScreen::writeln(TVarArgs Args) {
  write(Args);
  writeln();
}

// The mask keeps the lowest byte, so -1 is written as 255 and 0x1234 as 0x34.
void ConsoleScreen::WriteHexByte(std::int32_t Value) { write("%2.2x", {Value & 0xFF}); }

void ConsoleScreen::WriteHexWord(std::int32_t Value) { write("%4.4x", {Value & 0xFFFF}); }

void ConsoleScreen::TimeStamp() { write("<Time: %s>", {TimeToMs(Now())}); }
