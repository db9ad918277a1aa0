// The console screen's scroll arithmetic, cell coordinates, clipboard text, size limits and
// time stamp.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/console_model/console_screen_fixture.h"
#include "toolkit/exceptions.h"

namespace {

TEST(ConsoleView, NewPositionSteps) {
  struct Case {
    std::int32_t code, pos, page, line, range, result;
  };
  // A page of 300 holds 18 whole lines of 16, so codes 33 and 34 move by 288. From 200 that would
  // give 488, which is cut to 640 - 300 = 340; from 100 upwards it stops at 0. In the last case
  // the limit is 640 - 700 = -60, and NewPosition returns it although it is negative.
  const Case cases[] = {
      {34, 0, 300, 16, 640, 288},    // a page of whole cells
      {34, 200, 300, 16, 640, 340},  // stops at range - page
      {33, 300, 300, 16, 640, 12},  {33, 100, 300, 16, 640, 0}, {35, 17, 300, 16, 640, 340},
      {36, 17, 300, 16, 640, 0},    {38, 17, 300, 16, 640, 1},  {40, 17, 300, 16, 640, 33},
      {39, 17, 300, 16, 640, 17},  // not a scroll code
      {40, 0, 700, 16, 640, -60},  // page larger than the range: ScrollTo clamps
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NewPosition(c.code, c.pos, c.page, c.line, c.range), c.result)
        << c.code << " from " << c.pos;
  }
}

TEST(ConsoleView, ResizeSetsRangesFromTheBufferAndClampsPositions) {
  RecordingScreen screen(88, 40);
  screen.View.H = 5000;
  screen.View.V = 5000;
  screen.FormResize();
  EXPECT_EQ(screen.View.HorzRange, 88 * 8);
  EXPECT_EQ(screen.View.VertRange, 40 * 16);
  EXPECT_EQ(screen.View.HorzIncrement, 8);
  EXPECT_EQ(screen.View.VertIncrement, 16);
  // No area size is set in this test, so nothing is taken off the range: 5000 is cut to the full
  // 704 pixels across and 640 down.
  EXPECT_EQ(screen.View.H, 88 * 8);
  EXPECT_EQ(screen.View.V, 40 * 16);
}

TEST(ConsoleView, WheelScrollsOneCellHeightWhateverItsDelta) {
  RecordingScreen screen(88, 40);
  screen.View.AreaWidth = 300;
  screen.View.AreaHeight = 300;
  screen.FormResize();
  // Only the sign of the delta counts: three negative values of very different size move 3 * 16 =
  // 48 pixels, zero moves nothing and a positive value moves back by 16.
  for (std::int32_t delta : {-120, -1, -720}) screen.FormMouseWheel(delta);
  EXPECT_EQ(screen.View.V, 48);
  screen.FormMouseWheel(0);
  EXPECT_EQ(screen.View.V, 48);
  screen.FormMouseWheel(240);
  EXPECT_EQ(screen.View.V, 32);
}

TEST(ConsoleView, TrackCursorMovesTheViewAsLittleAsNeeded) {
  RecordingScreen screen(88, 40);
  screen.View.AreaWidth = 160;
  screen.View.AreaHeight = 160;
  screen.FormResize();
  screen.GotoXY(30, 20);  // cell (29, 19): pixels 232..240, 304..320
  screen.TrackCursor();
  EXPECT_EQ(screen.View.V, 0);  // only with CursorTracking
  screen.CursorTracking = true;
  screen.TrackCursor();
  // The cell lies to the right of and below the view, so its right and bottom edges are lined up
  // with those of the view.
  EXPECT_EQ(screen.View.H, 240 - 160);
  EXPECT_EQ(screen.View.V, 320 - 160);
  screen.GotoXY(2, 3);
  screen.TrackCursor();
  // Now the cell is (1, 2), left of and above the view, so its own left and top edges, 8 and 32,
  // become the position.
  EXPECT_EQ(screen.View.H, 8);
  EXPECT_EQ(screen.View.V, 32);
}

TEST(ConsoleView, CharCoordinatesGiveTheOneBasedCellUnderAPixel) {
  RecordingScreen screen;
  TPoint cell;
  screen.CharCoordinates(cell, 0, 0);
  EXPECT_EQ(cell, (TPoint{1, 1}));
  screen.CharCoordinates(cell, 15, 16);
  EXPECT_EQ(cell, (TPoint{2, 2}));
  screen.View.H = 80;
  screen.View.V = 32;
  // The scroll position is added before dividing: (7 + 80) / 8 = 10 and (15 + 32) / 16 = 2, each
  // plus one.
  screen.CharCoordinates(cell, 7, 15);
  EXPECT_EQ(cell, (TPoint{11, 3}));
}

TEST(ConsoleView, ClipboardTextOfBlankAndPartlyWrittenScreens) {
  RecordingScreen screen;
  EXPECT_EQ(screen.ClipboardText(), "");
  screen.write("one\r\n\r\nthree");
  std::string text = screen.ClipboardText();
  // Rows below the last written one are left out, but the blank row between the texts stays. Each
  // row takes 80 characters plus CR LF, so the third starts at 164.
  ASSERT_EQ(text.size(), 3u * 82u);
  EXPECT_EQ(text.substr(0, 5), "one  ");
  EXPECT_EQ(text.substr(80, 2), "\r\n");
  EXPECT_EQ(text.substr(82, 82), std::string(80, ' ') + "\r\n");
  EXPECT_EQ(text.substr(164, 5), "three");
  screen.CopyTextToClipboard();
  EXPECT_EQ(screen.clipboard, std::vector<std::string>{text});
}

TEST(ConsoleView, ClipboardTextFollowsTheRing) {
  RecordingScreen screen(4, 3);
  // The twelfth letter fills the bottom row and scrolls at once, losing the a row. dd then goes
  // into the storage row that held it, which is now the logical bottom row.
  screen.write("aaaabbbbccccdd");
  EXPECT_EQ(screen.RingOrigin, 1);
  EXPECT_EQ(screen.ClipboardText(), "bbbb\r\ncccc\r\ndd  \r\n");
}

TEST(ConsoleView, SizeConstraintsFollowTheBufferAndTheScreen) {
  ConsoleMetrics m;
  m.VScrollWidth = 17;
  m.HScrollHeight = 17;
  m.ScreenWidth = 1920;
  m.ScreenHeight = 1200;
  m.FrameX = 4;
  m.FrameY = 4;
  m.Caption = 20;
  ConsoleConstraints small = ConsoleSizeConstraints({88, 40}, 8, 16, m);
  // The frame counts on both sides, hence 8. The maximum is the whole buffer plus scroll bar and
  // frame, and the minimum leaves room for 16 columns and 4 rows.
  EXPECT_EQ(small.MaxWidth, 88 * 8 + 17 + 8);
  EXPECT_EQ(small.MaxHeight, 40 * 16 + 17 + 20 + 8);
  EXPECT_EQ(small.MinWidth, 17 + 16 * 8 + 8);
  EXPECT_EQ(small.MinHeight, 17 + 4 * 16 + 8 + 20);
  ConsoleConstraints tall = ConsoleSizeConstraints({120, 2000}, 8, 16, m);
  EXPECT_EQ(tall.MaxWidth, 120 * 8 + 17 + 8);
  // 2000 rows of 16 pixels would need 32000, so the screen height plus the frame sets the limit
  // instead.
  EXPECT_EQ(tall.MaxHeight, 1200 + 8);
  m.HasMenu = true;
  m.Menu = 19;
  m.VScrollVisible = false;
  ConsoleConstraints menu = ConsoleSizeConstraints({88, 40}, 8, 16, m);
  // Without a visible vertical scroll bar its 17 pixels drop out of the width, while the menu adds
  // 19 to the height.
  EXPECT_EQ(menu.MaxWidth, 88 * 8 + 8);
  EXPECT_EQ(menu.MaxHeight, 40 * 16 + 17 + 19 + 20 + 8);
}

TEST(ConsoleView, TimeToMsCountsANegativeFractionFromTheEndOfTheDay) {
  struct Case {
    double t;
    const char* text;
  };
  // For -0.25 the time is 1 - 0.25 = 0.75 of a day, so it reads the same as 0.75. Whole days do
  // not count, which makes 45000.0 midnight. The last value is 3661.042 seconds: one hour, one
  // minute, one second and 42 milliseconds.
  const Case cases[] = {
      {0.75, "18:00:00:000"},
      {-0.25, "18:00:00:000"},
      {0.5, "12:00:00:000"},
      {45000.0, "00:00:00:000"},
      {1.0 / 86400.0 * 3661.042, "01:01:01:042"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeToMs(c.t), c.text) << c.t;
}

TEST(ConsoleView, WriteFamily) {
  // Fixes the decimal point, since the expected text contains 2.5 and 1.5.
  std::setlocale(LC_NUMERIC, "C");
  RecordingScreen screen;
  screen.write(-12);
  screen.write(2.5);
  screen.write(" ");
  // Only the low byte of 0x1ff is written, FF, and -1 as a word gives FFFF; together they form the
  // six Fs in the expected row.
  screen.WriteHexByte(0x1ff);
  screen.WriteHexWord(-1);
  screen.write({7, true, false, 'c', 1.5, std::string("s"), "text"});
  screen.writeln("%s!", {"x"});
  screen.write(static_cast<const void*>(nullptr));
  screen.write(" <err 0x%x:", {0x1a});
  EXPECT_EQ(screen.Row(0).substr(0, 38), "-122.5 FFFFFF7truefalsec1.5stextx!    ");
  EXPECT_EQ(screen.Row(1).substr(0, 20), "00000000 <err 0x1A: ");
  // A format that does not fit its arguments writes nothing.
  EXPECT_THROW(screen.write("%d", {"x"}), EConvertError);
  // The eight zeros and the eleven characters after them end at column 19, and the failed write
  // has not moved the cursor.
  EXPECT_EQ(screen.CursorPos, (TPoint{19, 1}));
}

}  // namespace

namespace {

TEST(ConsoleRuns, ARowSplitsWhereEitherColourChanges) {
  RecordingScreen screen(10, 2);
  screen.write("aa");
  screen.TextColor(0x0000FF);
  screen.write("bbb");
  screen.TextBackground(0x00FF00);
  screen.write("c");
  std::vector<CellRun> runs;
  // Twelve cells from column 1 reach column 12 and split into runs of 1, 3, 1, 4 and 3. The last
  // run lies outside the buffer, so it has no characters and takes the screen background.
  screen.CellRuns(1, 0, 12, runs);  // two cells beyond the buffer's 10 columns
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].Column, 1);
  EXPECT_EQ(runs[0].Count, 1);
  EXPECT_EQ(runs[1].Column, 2);
  EXPECT_EQ(runs[1].Count, 3);
  EXPECT_EQ(runs[1].Fore, 0x0000FFu);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(runs[1].Chars), 3), "bbb");
  EXPECT_EQ(runs[2].Count, 1);
  EXPECT_EQ(runs[2].Back, 0x00FF00u);
  EXPECT_EQ(runs[3].Column, 6);
  EXPECT_EQ(runs[3].Count, 4);
  EXPECT_EQ(runs[4].Column, 10);
  EXPECT_EQ(runs[4].Count, 3);
  EXPECT_EQ(runs[4].Chars, nullptr);
  EXPECT_EQ(runs[4].Back, screen.ScreenBackground);
  screen.CellRuns(0, 5, 4, runs);  // a row below the buffer
  // The result replaces the five earlier runs instead of being added to them.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Chars, nullptr);
  // Even a count of 0 gives a length of 1, so a loop that advances by the result cannot stall.
  EXPECT_EQ(ColorLength(screen.ScreenFore.data(), 0), 1);
}

TEST(ConsoleRuns, PaintCellsCoverTheUpdateRectangle) {
  RecordingScreen screen;
  // The right and bottom edges are exclusive and partly covered cells count: pixel 8 is in column
  // 1, so the end column is 2.
  ConsoleScreen::CellRange cells = screen.PaintCells(0, 0, 9, 17);
  EXPECT_EQ(cells.FirstColumn, 0);
  EXPECT_EQ(cells.EndColumn, 2);
  EXPECT_EQ(cells.FirstRow, 0);
  EXPECT_EQ(cells.EndRow, 2);
  screen.View.H = 4;
  screen.View.V = 16;
  // With the view at (4, 16) the rectangle covers buffer pixels 8 to 16 across and 16 to 32 down,
  // exactly one cell.
  cells = screen.PaintCells(4, 0, 12, 16);
  EXPECT_EQ(cells.FirstColumn, 1);
  EXPECT_EQ(cells.EndColumn, 2);
  EXPECT_EQ(cells.FirstRow, 1);
  EXPECT_EQ(cells.EndRow, 2);
}

TEST(ConsoleRuns, ADoubleClickOrACapturedClickRecordsItsCell) {
  RecordingScreen screen;
  screen.FormMouseDown(mbLeft, 0, 20, 20);
  EXPECT_EQ(screen.LastClick, (TPoint{-1, -1}));
  screen.FormMouseDown(mbRight, ssDouble, 20, 20);
  EXPECT_EQ(screen.LastClick, (TPoint{-1, -1}));
  screen.FormMouseDown(mbLeft, ssDouble, 20, 20);
  // Pixel 20 is in the third column (20 / 8 = 2) and the second row (20 / 16 = 1), counted from
  // one.
  EXPECT_EQ(screen.LastClick, (TPoint{3, 2}));
  // With capture on, a single left click is enough to record a cell.
  screen.ClickCapture = true;
  screen.FormMouseDown(mbLeft, 0, 0, 0);
  EXPECT_EQ(screen.LastClick, (TPoint{1, 1}));
}

}  // namespace
