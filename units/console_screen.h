#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/format.h"
#include "units/console_format.h"
#include "units/console_types.h"

class TComm;

// Modifier keys of a key event, as a set of bits.
enum TShiftBits : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssDouble = 8 };
using TShiftSet = unsigned;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Cells of one row drawn alike: one fill in Back and one text in Fore. Cells outside the
// buffer come as one run of blanks in the screen background (Chars null).
struct CellRun {
  std::int32_t Column = 0, Count = 0;
  TColor Fore = 0, Back = 0;
  const std::uint8_t* Chars = nullptr;
};

// The view over the screen, in pixels: scroll positions, the size of the drawing area and
// the scroll ranges (the buffer's size in pixels).
struct ConsoleView {
  std::int32_t H = 0, V = 0;
  std::int32_t AreaWidth = 0, AreaHeight = 0;
  std::int32_t HorzRange = 0, VertRange = 0;
  std::int32_t HorzIncrement = 0, VertIncrement = 0;
};

// The screen model of the console window: a grid of character cells, each with its own
// foreground and background colour, kept in three buffers whose rows form a ring; a text
// window, a cursor, a byte interpreter for output, a key queue with the blocking reads, the
// scroll arithmetic of the view and the screen's text for the clipboard. It draws nothing
// itself: what must be shown or done outside goes to the virtual hooks at the end, which the
// window implements and which do nothing here.
class ConsoleScreen {
 public:
  ConsoleScreen();
  ConsoleScreen(const ConsoleScreen&) = delete;
  ConsoleScreen& operator=(const ConsoleScreen&) = delete;
  virtual ~ConsoleScreen();

  // Size. SetScreenSize neither clears nor moves the cursor; NewScreenSize clears, and keeps
  // the old size for a size of 0 or less or for the current one.
  void MyDestroy();
  void SetScreenSize(TPoint Size);
  void NewScreenSize(std::int32_t Cols, std::int32_t Rows);
  void FormShow();
  std::int32_t GetScreenSizeX() const { return ScreenSize.X; }
  std::int32_t GetScreenSizeY() const { return ScreenSize.Y; }

  // Colours of following output.
  void TextColor(TColor Color) { Foreground = Color; }
  void TextBackground(TColor Color) { Background = Color; }
  void LowVideo();
  void HighVideo();

  // Text window (1-based corners) and cursor (CursorTo 0-based, GotoXY 1-based, both
  // relative to the text window).
  void Window(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);
  void CursorTo(std::int32_t X, std::int32_t Y);
  void GotoXY(std::int32_t X, std::int32_t Y) { CursorTo(X - 1, Y - 1); }
  std::int32_t WhereX() const { return CursorPos.X - WindowMin.X + 1; }
  std::int32_t WhereY() const { return CursorPos.Y - WindowMin.Y + 1; }

  // Cells by logical coordinates (0-based, unchecked), through the ring of rows.
  std::int32_t ScreenIndex(std::int32_t X, std::int32_t Y) const;
  std::uint8_t* ScreenPtr(std::int32_t X, std::int32_t Y);
  bool SaveChar(std::int32_t X, std::int32_t Y, std::uint8_t Ch);
  bool HasBuffers() const { return !ScreenChars.empty(); }

  // Output: everything ends in the byte interpreter WriteBuf. A format that does not fit its
  // arguments raises the toolkit's EConvertError and writes nothing.
  void WriteBuf(const std::uint8_t* Buf, std::uint16_t Count);
  void WriteChar(std::uint8_t Ch);
  void write(const std::string& S);
  void write(const char* S);
  void write(const std::string& Fmt, std::initializer_list<FormatArg> Args);
  void write(std::int32_t Value);
  void write(double Value);
  void write(const void* P);
  void write(TVarArgs Args);
  void write(char) = delete;  // a character is WriteChar, not a number
  void writeln();
  void writeln(const std::string& S);
  void writeln(const char* S);
  void writeln(const std::string& Fmt, std::initializer_list<FormatArg> Args);
  void writeln(TVarArgs Args);
  void WriteHexByte(std::int32_t Value);
  void WriteHexWord(std::int32_t Value);
  void TimeStamp();

  // Clearing.
  void ClrScr();
  void ClrWindow();
  void ClrEol();

  // Key input: the key events fill the queue, the reads empty it.
  void FormKeyPress(char Key);
  void FormKeyDown(std::uint16_t& Key, TShiftSet Shift);
  bool KeyPressed();
  char ReadKey();
  std::uint16_t ReadBuf(std::uint8_t* Buf, std::uint16_t Count);

  // The block cursor: the cursor cell's colours inverted in the buffers while it is shown.
  void UpdateCursor();
  void ShowCursor();
  void HideCursor();

  // View scrolling, in the pixels of View.
  void FormResize();
  void ScrollTo(std::int32_t X, std::int32_t Y);
  void TrackCursor();
  void WindowScroll(bool Horizontal, std::int32_t Code);
  void FormMouseWheel(std::int32_t WheelDelta);

  // A left click records its cell in LastClick when ClickCapture is set or it is a double
  // click.
  void FormMouseDown(TMouseButton Button, TShiftSet Shift, std::int32_t X, std::int32_t Y);
  // Count cells of row Y from column X as runs of equal colours.
  void CellRuns(std::int32_t X, std::int32_t Y, std::int32_t Count, std::vector<CellRun>& runs);
  // The cells (first column, end column, first row, end row; ends exclusive) that touch the
  // pixel rectangle left..right-1, top..bottom-1 of the drawing area.
  struct CellRange {
    std::int32_t FirstColumn, EndColumn, FirstRow, EndRow;
  };
  CellRange PaintCells(std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom) const;

  // The 1-based absolute cell under a pixel of the drawing area.
  void CharCoordinates(TPoint& P, std::int32_t X, std::int32_t Y) const;
  // The screen's text: every logical row down to the last non-blank one, each with its
  // trailing blanks and CR LF; empty for a blank screen.
  std::string ClipboardText() const;
  void CopyTextToClipboard();

  // Settings and state (names and defaults of the console unit).
  TPoint ScreenSize{80, 25};
  TPoint CursorPos;
  TPoint WindowMin;
  TPoint WindowMax;
  std::int32_t RingOrigin = 0;
  std::uint16_t TabWidth = 8;
  bool ChangeOemToAnsi = false;
  bool RelayoutPending = false;
  TColor Foreground = 0xFFFFFF;
  TColor Background = 0;
  TColor ScreenBackground = 0;
  std::int32_t CellWidth = 0, CellHeight = 0;
  TColor BrushColorCache = -1, FontColorCache = -1;
  bool AutoTracking = false, CheckEOF = false, CheckBreak = false;
  bool CursorShown = false;
  bool UseHalt = true;
  std::int32_t KeyCount = 0;
  std::uint8_t KeyBuffer[64] = {};
  std::vector<std::uint8_t> ScreenChars;
  std::vector<TColor> ScreenFore;
  std::vector<TColor> ScreenBack;
  bool ScrollKeys = false, CursorTracking = false;
  TPoint LastClick{-1, -1};
  bool ClickCapture = false;
  void* CallBackData = nullptr;
  TComm* CallBackComm = nullptr;
  ConsoleView View;

 protected:
  // Draws columns X1..X2-1 of the cursor's row when the window shows.
  void ShowText(std::int32_t X1, std::int32_t X2);

  // Hooks to the window; each does nothing here (Terminate only raises a flag).
  virtual bool FormVisible() const { return false; }
  // Visible and not minimised.
  virtual bool FormShowing() const { return false; }
  // Draws Count cells of row Y from column X.
  virtual void TextOutput(std::int32_t X, std::int32_t Y, std::int32_t Count);
  // Redraws the cells (a..b, c..d) at once.
  virtual void RedrawCells(std::int32_t a, std::int32_t c, std::int32_t b, std::int32_t d);
  // Moves the pixels of the cells (a..b, c..d) up by one cell and draws the uncovered row.
  virtual void ScrollCellsUp(std::int32_t a, std::int32_t c, std::int32_t b, std::int32_t d);
  // Minimises and restores the window so that it is laid out anew.
  virtual void Relayout() {}
  // The buffer size changed: the window's size constraints follow it.
  virtual void ApplySizeConstraints() {}
  // View.H and View.V changed: the scroll bars follow them.
  virtual void ViewScrolled() {}
  virtual void UpdateWindow() {}
  virtual void Beep() {}
  virtual void ProcessMessages() {}
  virtual void Terminate() { terminating_ = true; }
  virtual bool Terminated() const { return terminating_; }
  virtual void WaitTick() {}
  virtual void PutOnClipboard(const std::string& text);

 private:
  static constexpr std::uint8_t blank = 0x20;  // what an erased cell holds

  struct Span;
  void NewLine(Span& span);
  void ScrollTextWindowUp();
  bool WholeScreen() const;
  void QueueExtendedKey(std::uint8_t code);
  void BlankCells(std::int32_t from, std::int32_t to, std::int32_t row);

  bool terminating_ = false;
};

// The number of leading entries equal to the first, at most Count and never less than 1.
std::int32_t ColorLength(const TColor* Colors, std::int32_t Count);

// The position a scroll step by Code (33 page back, 34 page forward, 35 end, 36 start,
// 38 line back, 40 line forward) gives, at least 0 and at most Range - Page.
std::int32_t NewPosition(std::int32_t Code, std::int32_t Pos, std::int32_t Page, std::int32_t Line,
                         std::int32_t Range);

// Size limits of the window in pixels, from the buffer, the cell size and the system's
// measures: never larger than the buffer or the screen, never smaller than 16 x 4 cells.
struct ConsoleMetrics {
  std::int32_t VScrollWidth = 0, HScrollHeight = 0;
  std::int32_t ScreenWidth = 0, ScreenHeight = 0;
  std::int32_t FrameX = 0, FrameY = 0, Caption = 0, Menu = 0;
  bool VScrollVisible = true, HScrollVisible = true, HasMenu = false;
};
struct ConsoleConstraints {
  std::int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};
ConsoleConstraints ConsoleSizeConstraints(TPoint Size, std::int32_t CellWidth,
                                          std::int32_t CellHeight, const ConsoleMetrics& m);

// The console unit's tray callbacks, one each for all windows; nil at start.
using TConsoleCallBack = void (*)(std::int32_t X, std::int32_t Y, void* Data);
using TCommCallBack = void (*)(std::int32_t X, std::int32_t Y, TComm* Comm);
extern TConsoleCallBack ConsoleCallBack;
extern TCommCallBack CommCallBack;

// The time of day of a TDateTime (days since 1899-12-30) in the long time format, then ":"
// and the milliseconds in three digits: 0.75 gives 18:00:00:000.
std::string TimeToMs(double T);
