// The console screen's byte interpreter, text window, sizes and colours.
#include <gtest/gtest.h>

#include <string>

#include "tests/console_model/console_screen_fixture.h"
#include "tests/support/case_printing.h"

namespace {

using case_printing::PrintTo;

const std::string blank_row(80, ' ');

TEST(ConsoleOutput, EightyBytesThenCrLfLeaveAnEmptyLine) {
  RecordingScreen screen;
  // The eightieth letter already moves the cursor to the start of row 1, so the CR LF that follows
  // ends an empty line and leaves the cursor on row 2.
  screen.write(std::string(80, 'a') + "\r\n");
  EXPECT_EQ(screen.Row(0), std::string(80, 'a'));
  EXPECT_EQ(screen.Row(1), blank_row);
  EXPECT_EQ(screen.CursorPos, (TPoint{0, 2}));
}

struct CursorCase {
  const char* name;
  std::string bytes;
  std::string row;  // the start of the cursor's row afterwards
  std::int32_t column;
};

class ConsoleBytes : public testing::TestWithParam<CursorCase> {};

TEST_P(ConsoleBytes, StoreAndMoveTheCursor) {
  const CursorCase& c = GetParam();
  RecordingScreen screen;
  std::string row = screen.Written(c.bytes);
  EXPECT_EQ(row.substr(0, c.row.size()), c.row);
  // The rest of the row must be blank too, which catches stray bytes that a prefix comparison
  // would miss.
  EXPECT_EQ(row.substr(c.row.size()), std::string(80 - c.row.size(), ' '));
  EXPECT_EQ(screen.CursorPos.X, c.column);
  EXPECT_EQ(screen.CursorPos.Y, 0);
}

// In the tab case the cursor stands at column 5 and the next stop is 8, so three blanks are
// written, x goes to column 8 and the cursor ends at 9. The control-byte string carries its
// length, 12, because it contains a zero byte. Only the escape byte itself is dropped: the "[1m"
// after it is stored as ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleBytes,
    testing::Values(CursorCase{"BackspaceAtTheLeftEdgeChangesNothing", "\b", "", 0},
                    CursorCase{"BackspaceBlanksTheCellLeftOfTheCursor", "abc\b", "ab", 2},
                    CursorCase{"BackspaceNeverReturnsToTheLineAbove", "x\b\b\b", "", 0},
                    CursorCase{"TabFromColumnFiveWritesThreeBlanks", "12345\tx", "12345   x", 9},
                    CursorCase{"TabStopsAreEveryEightColumns", "\t\tx", "                x", 17},
                    CursorCase{"CarriageReturnGoesToColumnZero", "abc\rX", "Xbc", 1},
                    CursorCase{"EscapeAndOtherControlBytesAreIgnored",
                               std::string("a\x1b[1mb\x00\x01\x0b\x0c\x0e\x1f", 12) + "c", "a[1mbc",
                               6}),
    [](const testing::TestParamInfo<CursorCase>& param) { return param.param.name; });

TEST(ConsoleOutput, TabThatReachesTheRightEdgeEndsTheLine) {
  RecordingScreen screen;
  // From column 77 the next stop is 80, the right edge: three blanks fill the row and b starts the
  // next one.
  screen.write(std::string(77, 'a') + "\tb");
  EXPECT_EQ(screen.Row(0), std::string(77, 'a') + "   ");
  EXPECT_EQ(screen.Row(1).substr(0, 2), "b ");
  EXPECT_EQ(screen.CursorPos, (TPoint{1, 1}));
}

TEST(ConsoleOutput, BellBeepsAndStoresNothing) {
  RecordingScreen screen;
  EXPECT_EQ(screen.Written("\a"), blank_row);
  EXPECT_EQ(screen.beeps, 1);
}

TEST(ConsoleOutput, LineFeedsOnTheBottomRowTurnTheRingOnceRound) {
  RecordingScreen screen;
  // The last row gets no line feed, so the screen is full but has not scrolled and the ring origin
  // is still 0.
  for (int row = 0; row < 25; ++row) {
    screen.write("row " + std::to_string(row) + (row < 24 ? "\r\n" : ""));
  }
  ASSERT_EQ(screen.RingOrigin, 0);
  // Each line feed on the bottom row moves the origin on by one instead of moving the stored rows;
  // after 25 steps it is back at 0.
  for (int step = 1; step <= 25; ++step) {
    screen.write("\r\nnew " + std::to_string(step));
    ASSERT_EQ(screen.RingOrigin, step % 25);
    // The screen still reads in logical order: the oldest surviving line on top.
    for (int y = 0; y < 24; ++y) {
      int line = step + y;
      std::string text =
          line < 25 ? "row " + std::to_string(line) : "new " + std::to_string(line - 24);
      // The trailing blank is part of the comparison, so "row 1" cannot pass for "row 10".
      ASSERT_EQ(screen.Row(y).substr(0, text.size() + 1), text + " ") << step << " " << y;
    }
    ASSERT_EQ(screen.Row(24).substr(0, 4), "new ") << step;
  }
  EXPECT_EQ(screen.scrolls, 25);
}

TEST(ConsoleOutput, LineFeedOnAOneRowScreenOnlyBlanksTheRow) {
  RecordingScreen screen(80, 1);
  screen.write("abc\n");
  EXPECT_EQ(screen.Row(0), blank_row);
  EXPECT_EQ(screen.RingOrigin, 1);
  screen.write("xy\nz");
  EXPECT_EQ(screen.RingOrigin, 2);
  // The origin has grown to 2 on a screen with one row, yet the cell index must still fall inside
  // that row.
  EXPECT_EQ(screen.ScreenIndex(3, 0), 3);
  // z stands in column 0 although only a line feed came before it, so a line feed also returns to
  // the left edge.
  EXPECT_EQ(screen.Row(0).substr(0, 2), "z ");
}

TEST(ConsoleOutput, TextWindowScrollsOnlyItsOwnCells) {
  RecordingScreen screen(10, 4);
  // The last row gets nine letters, because a tenth would fill the bottom row and scroll the
  // screen before the test begins.
  for (int y = 0; y < 4; ++y) screen.write(std::string(y < 3 ? 10 : 9, static_cast<char>('a' + y)));
  screen.Window(3, 2, 6, 3);  // columns 2..5, rows 1..2
  // The position is relative to the text window, so this is its bottom row, buffer row 2. The line
  // feed then copies the four window cells of row 2 up to row 1 and blanks them, and XY goes into
  // the blanks. The ring origin stays 0, since turning the ring would also move the cells outside
  // the window.
  screen.GotoXY(1, 2);
  screen.write("\nXY");
  EXPECT_EQ(screen.Row(0), "aaaaaaaaaa");
  EXPECT_EQ(screen.Row(1), "bbccccbbbb");
  EXPECT_EQ(screen.Row(2), "ccXY  cccc");
  EXPECT_EQ(screen.Row(3), "ddddddddd ");
  EXPECT_EQ(screen.RingOrigin, 0);
  EXPECT_EQ(screen.WhereX(), 3);
  EXPECT_EQ(screen.WhereY(), 2);
}

TEST(ConsoleOutput, WindowClampsItsCornersToTheBuffer) {
  struct Case {
    std::int32_t x1, y1, x2, y2;
    TPoint min, max;
  };
  // Corners are given one-based and kept zero-based, so 3 becomes 2, while values outside the
  // buffer are moved to its edge. Corners in the wrong order are not swapped.
  const Case cases[] = {
      {0, 0, 200, 200, {0, 0}, {79, 24}},
      {-5, 3, 10, 30, {0, 2}, {9, 24}},
      {20, 10, 5, 2, {19, 9}, {4, 1}},  // not ordered: an empty text window
  };
  for (const Case& c : cases) {
    RecordingScreen screen;
    screen.Window(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(screen.WindowMin, c.min) << c.x1;
    EXPECT_EQ(screen.WindowMax, c.max) << c.x1;
  }
}

TEST(ConsoleOutput, ClampedWindowCountsAsTheWholeScreen) {
  RecordingScreen screen;
  screen.TextBackground(0x0000FF);
  screen.Window(0, 0, 200, 200);
  screen.ClrWindow();
  EXPECT_EQ(screen.ScreenBackground, 0x0000FF);
  // The first 24 line feeds bring the cursor to the bottom row and the twenty-fifth scrolls. The
  // origin of 1 shows that the clamped window uses the ring like a full screen.
  screen.write(std::string(25, '\n'));
  EXPECT_EQ(screen.RingOrigin, 1);
}

TEST(ConsoleOutput, ClearingASmallerWindowKeepsTheScreenBackground) {
  RecordingScreen screen;
  screen.write("outside");
  screen.TextBackground(0x00FF00);
  screen.Window(2, 2, 5, 3);
  screen.ClrWindow();
  EXPECT_EQ(screen.ScreenBackground, 0);
  EXPECT_EQ(screen.CursorPos, (TPoint{1, 1}));
  EXPECT_EQ(screen.Row(0).substr(0, 8), "outside ");
  EXPECT_EQ(screen.ScreenBack[screen.ScreenIndex(1, 1)], 0x00FF00);
  // The window covers columns 1 to 4, so column 5 is the first cell to its right and keeps its old
  // background.
  EXPECT_EQ(screen.ScreenBack[screen.ScreenIndex(5, 1)], 0);
  screen.Window(1, 1, 80, 25);
  screen.ClrScr();
  EXPECT_EQ(screen.ScreenBackground, 0x00FF00);
}

TEST(ConsoleOutput, EmptyTextWindowWritesStayInsideTheBuffer) {
  RecordingScreen screen(10, 4);
  screen.Window(8, 3, 2, 1);
  screen.ClrWindow();
  // With the minimum at (7, 2) and the maximum at (1, 0) no cell belongs to the window. Only the
  // bounds are checked: the cursor must remain a valid buffer position whatever bytes arrive.
  screen.write("abcdefghij\r\n\t\b");
  EXPECT_GE(screen.CursorPos.X, 0);
  EXPECT_LT(screen.CursorPos.X, 10);
  EXPECT_GE(screen.CursorPos.Y, 0);
  EXPECT_LT(screen.CursorPos.Y, 4);
}

TEST(ConsoleOutput, NewScreenSizeWithTheSameOrNoSizeOnlyClears) {
  // The first size equals the current one and the other two each have a dimension that is not
  // positive. All three keep 80 by 25, clear the text and ask for no new layout.
  for (TPoint size : {TPoint{80, 25}, TPoint{0, 10}, TPoint{10, -1}}) {
    RecordingScreen screen;
    screen.write("\r\n\r\ntext\n");
    screen.NewScreenSize(size.X, size.Y);
    EXPECT_EQ(screen.ScreenSize, (TPoint{80, 25}));
    EXPECT_EQ(screen.Row(2), blank_row);
    EXPECT_EQ(screen.CursorPos, (TPoint{0, 0}));
    EXPECT_EQ(screen.relayouts, 0);
  }
}

TEST(ConsoleOutput, NewScreenSizeLaysAHiddenWindowOutWhenItIsShown) {
  RecordingScreen screen;
  screen.visible = false;
  screen.write("\n\n\n\n");
  // The buffer takes its new size at once, but a hidden window only notes that a layout is due;
  // FormShow then carries it out once. On a visible window the layout follows immediately.
  screen.NewScreenSize(88, 40);
  EXPECT_EQ(screen.ScreenSize, (TPoint{88, 40}));
  EXPECT_EQ(screen.ScreenChars.size(), 88u * 40u);
  EXPECT_EQ(screen.RingOrigin, 0);
  EXPECT_TRUE(screen.RelayoutPending);
  EXPECT_EQ(screen.relayouts, 0);
  screen.FormShow();
  EXPECT_FALSE(screen.RelayoutPending);
  EXPECT_EQ(screen.relayouts, 1);
  screen.visible = true;
  screen.NewScreenSize(120, 2000);
  EXPECT_EQ(screen.relayouts, 2);
}

TEST(ConsoleOutput, WithoutBuffersWritingOnlyMovesTheCursor) {
  RecordingScreen screen;
  screen.MyDestroy();
  // A second call must be harmless, as the buffers are already gone.
  screen.MyDestroy();
  EXPECT_FALSE(screen.HasBuffers());
  EXPECT_TRUE(screen.ScreenFore.empty());
  // These calls have no cells to work on, so they must return without indexing the empty vectors.
  screen.write("abc\r\ndef");
  screen.ClrScr();
  screen.ClrEol();
  EXPECT_TRUE(screen.ClipboardText().empty());
  EXPECT_FALSE(screen.SaveChar(0, 0, 'x'));
}

TEST(ConsoleOutput, OemConversionTouchesOnlyPrintableBytes) {
  // The 224 bytes from 0x20 to 0xFF fit into one row of 300 columns, so byte b is found at column
  // b - 0x20.
  RecordingScreen screen(300, 2);
  screen.ChangeOemToAnsi = true;
  std::string bytes;
  for (int b = 0x20; b <= 0xFF; ++b) bytes += static_cast<char>(b);
  screen.write(bytes);
  std::string row = screen.Row(0);
  EXPECT_EQ(row.substr(0, 0x5F), bytes.substr(0, 0x5F));         // ASCII stays
  EXPECT_EQ(static_cast<std::uint8_t>(row[0x8E - 0x20]), 0xC4);  // OEM Ä
  EXPECT_EQ(static_cast<std::uint8_t>(row[0x81 - 0x20]), 0xFC);  // OEM ü
  EXPECT_EQ(static_cast<std::uint8_t>(row[0xE1 - 0x20]), 0xDF);  // OEM ß
  EXPECT_EQ(static_cast<std::uint8_t>(row[0x9C - 0x20]), 0xA3);  // OEM £
  screen.ClrScr();
  screen.write("a\tb\bc\r\n");  // control bytes keep their meaning
  // The tab leads to column 8, b is written there, the backspace blanks it and c takes its place.
  EXPECT_EQ(screen.Row(0).substr(0, 10), "a       c ");
  EXPECT_EQ(screen.CursorPos, (TPoint{0, 1}));
}

TEST(ConsoleOutput, LowAndHighVideo) {
  struct Case {
    TColor before, low, high;
  };
  // LowVideo clears the top bit of each colour byte: 0x80FF becomes 0x7F. HighVideo sets that bit
  // only in colour bytes that are not zero, so 0x7F becomes 0xFF and the other two stay 0. In the
  // last case LowVideo also drops the top byte 0x12, while HighVideo keeps it.
  const Case cases[] = {
      {0x000080FF, 0x0000007F, 0x000080FF}, {0x0000007F, 0x0000007F, 0x000000FF},
      {0x00FFFFFF, 0x007F7F7F, 0x00FFFFFF}, {0x00400000, 0x00400000, 0x00C00000},
      {0x12000000, 0x12000000, 0x12000000},  // no colour byte: the top byte stays
      {0x12000001, 0x00000001, 0x12000081},
  };
  for (const Case& c : cases) {
    RecordingScreen screen;
    screen.Foreground = c.before;
    screen.LowVideo();
    EXPECT_EQ(screen.Foreground, c.low) << std::hex << c.before;
    screen.Foreground = c.before;
    screen.HighVideo();
    EXPECT_EQ(screen.Foreground, c.high) << std::hex << c.before;
  }
}

TEST(ConsoleOutput, StringLengthIsTakenAsASixteenBitCount) {
  RecordingScreen screen(200, 2);
  // 65636 modulo 65536 is 100, so only the first 100 characters are written; the 200 columns keep
  // them on one row.
  screen.write(std::string(65536 + 100, 'x'));
  EXPECT_EQ(screen.Row(0), std::string(100, 'x') + std::string(100, ' '));
  EXPECT_EQ(screen.CursorPos, (TPoint{100, 0}));
}

TEST(ConsoleOutput, CellsKeepTheColoursTheyWereWrittenIn) {
  RecordingScreen screen;
  screen.TextColor(0x0000FF);
  screen.write("r");
  screen.TextColor(0x00FF00);
  screen.TextBackground(0x808080);
  screen.write("g");
  // Changing a colour affects later writes only, so the first cell keeps its red text on black.
  EXPECT_EQ(screen.ScreenFore[0], 0x0000FF);
  EXPECT_EQ(screen.ScreenBack[0], 0);
  EXPECT_EQ(screen.ScreenFore[1], 0x00FF00);
  EXPECT_EQ(screen.ScreenBack[1], 0x808080);
}

TEST(ConsoleOutput, AWriteDrawsOnlyItsChangedSpan) {
  RecordingScreen screen;
  screen.GotoXY(11, 3);
  screen.write("abc");
  // GotoXY counts from one and the drawn span from zero, hence column 10, row 2 and three cells.
  EXPECT_EQ(screen.drawn, (std::vector<RecordingScreen::Drawn>{{10, 2, 3}}));
  screen.drawn.clear();
  screen.GotoXY(11, 3);
  screen.write("abc");  // nothing changed: nothing drawn
  EXPECT_TRUE(screen.drawn.empty());
  screen.write("de\rx\r\ny");  // CR draws the span; LF draws what changed
  // One write can draw several spans: "de" at column 13 when the first CR comes, then x at column
  // 0 of the same row, and y on the next row when the write ends.
  EXPECT_EQ(screen.drawn, (std::vector<RecordingScreen::Drawn>{{13, 2, 2}, {0, 2, 1}, {0, 3, 1}}));
  screen.drawn.clear();
  screen.shows = false;
  screen.write("hidden");
  EXPECT_TRUE(screen.drawn.empty());
}

TEST(ConsoleOutput, ClrEolBlanksToTheWindowsRightEdge) {
  RecordingScreen screen(10, 2);
  screen.write("abcdefghij");
  screen.GotoXY(4, 1);
  screen.drawn.clear();
  screen.ClrEol();
  EXPECT_EQ(screen.Row(0), "abc       ");
  // Columns 3 to 9 make seven cells, drawn as one span, and the cursor does not move.
  EXPECT_EQ(screen.drawn, (std::vector<RecordingScreen::Drawn>{{3, 0, 7}}));
  EXPECT_EQ(screen.CursorPos, (TPoint{3, 0}));
}

TEST(ConsoleOutput, CursorToStaysInsideTheTextWindow) {
  RecordingScreen screen;
  screen.Window(11, 6, 20, 10);
  screen.CursorTo(-3, 100);
  // The window spans columns 10 to 19 and rows 5 to 9. -3 is raised to the left column and 100
  // lowered to the bottom row.
  EXPECT_EQ(screen.CursorPos, (TPoint{10, 9}));
  screen.GotoXY(5, 2);
  // One-based (5, 2) becomes 10 + 4 and 5 + 1.
  EXPECT_EQ(screen.CursorPos, (TPoint{14, 6}));
  EXPECT_EQ(screen.WhereX(), 5);
  EXPECT_EQ(screen.WhereY(), 2);
}

TEST(ConsoleOutput, ShrinkingTheBufferKeepsTheCursorInsideIt) {
  RecordingScreen screen;
  screen.GotoXY(80, 25);
  screen.SetScreenSize({10, 5});
  // The cursor was at (79, 24), outside the new buffer; it must be pulled in before the next write
  // uses it as an index.
  EXPECT_EQ(screen.CursorPos, (TPoint{9, 4}));
  EXPECT_EQ(screen.WindowMax, (TPoint{9, 4}));
  screen.ClrWindow();
  screen.write("x");
}

}  // namespace
