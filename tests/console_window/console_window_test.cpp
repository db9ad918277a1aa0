// The console window under Qt's offscreen platform: what it paints, how it scrolls, the
// clipboard, the keys and the tray messages.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QWheelEvent>
#include <cstdlib>

#include "tests/console_window/console_window_fixture.h"
#include "toolkit/clipboard.h"
#include "toolkit/messages.h"

namespace {

// Whether some pixel of the cell has this colour, give or take the smoothing of glyph edges.
bool CellHas(const QImage& image, const TConsoleWnd& window, int col, int row, QColor color) {
  // A tolerance of 48 per channel accepts blended edge pixels yet keeps the tests' colours apart:
  // red, green and white text differ from the blue and black around them by 255 in at least one
  // channel.
  auto near = [](int a, int b) { return std::abs(a - b) <= 48; };
  // Cell coordinates count from zero, and pixel (0, 0) of the image must be the corner of cell (0,
  // 0), so the view has to be unscrolled when the image is grabbed.
  for (int y = row * window.CellHeight; y < (row + 1) * window.CellHeight; ++y) {
    for (int x = col * window.CellWidth; x < (col + 1) * window.CellWidth; ++x) {
      QColor pixel = image.pixelColor(x, y);
      if (near(pixel.red(), color.red()) && near(pixel.green(), color.green()) &&
          near(pixel.blue(), color.blue()))
        return true;
    }
  }
  return false;
}

TEST(ConsoleWindow, CellsArePaintedInTheirColours) {
  auto window = ShownConsole(40, 10);
  ASSERT_GT(window->CellWidth, 0);
  ASSERT_GT(window->CellHeight, window->CellWidth);
  // TColor keeps red in its lowest byte, as Rgb unpacks it: 0x0000FF is red text here and 0xFF0000
  // a blue background.
  window->TextColor(0x0000FF);
  window->TextBackground(0xFF0000);
  window->write("HHMM");
  window->TextColor(0x00FF00);
  window->TextBackground(0x000000);
  window->write("HHMM");
  window->TextColor(0xFFFFFF);
  window->TextBackground(0x008000);
  // GotoXY counts from 1, so (1, 3) is column 0 of row 2 in the zero-based cells sampled below.
  window->GotoXY(1, 3);
  window->write("   ");
  QApplication::processEvents();
  const QImage image = window->DrawingArea()->grab().toImage();
  // The first write fills columns 0 to 3 and the second 4 to 7. Columns 0 and 3 are the ends of
  // the first run, so a colour change leaking back into cells already written would show here.
  for (int col : {0, 3}) {
    EXPECT_EQ(image.pixelColor(col * window->CellWidth, 0), Rgb(0xFF0000)) << col;
    EXPECT_TRUE(CellHas(image, *window, col, 0, Rgb(0x0000FF))) << col;
    EXPECT_FALSE(CellHas(image, *window, col, 0, Rgb(0x00FF00))) << col;
  }
  EXPECT_EQ(image.pixelColor(5 * window->CellWidth, window->CellHeight - 1), Rgb(0));
  EXPECT_TRUE(CellHas(image, *window, 5, 0, Rgb(0x00FF00)));
  // The three blanks cover columns 0 to 2: column 2 is the last with the green background, and
  // column 3 must still have the cleared black.
  EXPECT_EQ(image.pixelColor(2 * window->CellWidth + 1, 2 * window->CellHeight + 2), Rgb(0x008000));
  EXPECT_EQ(image.pixelColor(3 * window->CellWidth + 1, 2 * window->CellHeight + 2), Rgb(0));
  // Beyond the buffer's 40 columns: the screen background.
  EXPECT_EQ(image.pixelColor(40 * window->CellWidth + 2, 5), Rgb(0));
}

TEST(ConsoleWindow, AWriteRepaintsOnlyItsSpan) {
  auto window = ShownConsole(40, 10);
  // The recorder is attached after ShownConsole has processed its events, so the first full paint
  // of the window is not counted.
  PaintRecorder recorder(window->DrawingArea());
  window->GotoXY(11, 3);
  window->write("abc");
  QApplication::processEvents();
  const QRect span(10 * window->CellWidth, 2 * window->CellHeight, 3 * window->CellWidth,
                   window->CellHeight);
  EXPECT_EQ(recorder.painted, QRegion(span));
  recorder.painted = QRegion();
  // The first write left the cursor behind "abc"; it has to go back, or the second write would
  // change other cells and cause a paint.
  window->GotoXY(11, 3);
  window->write("abc");  // the same cells again: nothing to paint
  QApplication::processEvents();
  EXPECT_TRUE(recorder.painted.isEmpty());
}

TEST(ConsoleWindow, LineFeedOnTheBottomRowScrollsThePixels) {
  auto window = ShownConsole(20, 5, 435, 300);
  // "top" is on row 0, four line feeds lead to row 4, the last of five, and "bottom" is written
  // there. Its own line feed has no row left to move to, so the contents move up by one.
  window->write("top\r\n\r\n\r\n\r\nbottom\r\n");
  QApplication::processEvents();
  const QImage image = window->DrawingArea()->grab().toImage();
  // "top" scrolled away; "bottom" now on row 3, the new row 4 blank.
  EXPECT_FALSE(CellHas(image, *window, 0, 0, Rgb(0xFFFFFF)));
  EXPECT_TRUE(CellHas(image, *window, 0, 3, Rgb(0xFFFFFF)));
  EXPECT_FALSE(CellHas(image, *window, 0, 4, Rgb(0xFFFFFF)));
}

// Only the angle delta is filled in; a negative value turns the wheel towards the user and scrolls
// down. sendEvent delivers at once, so the scroll bar can be read right after the call.
void Wheel(QWidget* viewport, int delta) {
  QWheelEvent event(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(),
                    QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &event);
}

TEST(ConsoleWindow, TheWheelScrollsOneCellHeight) {
  auto window = ShownConsole(88, 40);
  QScrollBar* vertical = AreaOf(*window)->verticalScrollBar();
  // More than three cells of travel are needed, so that the expected positions cannot be cut off
  // by the end of the range.
  ASSERT_GT(vertical->maximum(), 3 * window->CellHeight);
  Wheel(window->DrawingArea(), -120);
  EXPECT_EQ(vertical->value(), window->CellHeight);
  // Only the direction counts, not the amount: -120 and -720 each move one cell down, and 15 moves
  // one cell back up, giving 1, 2 and then 1 cell heights.
  Wheel(window->DrawingArea(), -720);
  EXPECT_EQ(vertical->value(), 2 * window->CellHeight);
  Wheel(window->DrawingArea(), 15);
  EXPECT_EQ(vertical->value(), window->CellHeight);
  EXPECT_EQ(window->View.V, window->CellHeight);
}

TEST(ConsoleWindow, ScrollRangesFollowANewSizeOfAHiddenWindowOnceShown) {
  TConsoleWnd window(nullptr);
  window.NewScreenSize(120, 2000);
  // The new size is only noted while the window is hidden; the flag must clear once the window is
  // shown and its events have run, and the ranges below are valid from then on.
  EXPECT_TRUE(window.RelayoutPending);
  window.SetWindowState(wsNormal);
  window.Show();
  window.resize(435, 300);
  QApplication::processEvents();
  EXPECT_FALSE(window.RelayoutPending);
  QAbstractScrollArea* area = AreaOf(window);
  // The range is the buffer's size in pixels less the visible part, so that the last row ends at
  // the lower edge of the drawing area.
  EXPECT_EQ(area->verticalScrollBar()->maximum(),
            2000 * window.CellHeight - window.DrawingArea()->height());
  EXPECT_EQ(area->horizontalScrollBar()->maximum(),
            120 * window.CellWidth - window.DrawingArea()->width());
  EXPECT_EQ(area->verticalScrollBar()->singleStep(), window.CellHeight);
  // The window can never grow beyond the buffer's width.
  EXPECT_LE(window.maximumWidth(), 120 * window.CellWidth + 100);
  EXPECT_GE(window.minimumWidth(), 16 * window.CellWidth);
}

// Holds whatever fonts the machine has: where DejaVu Sans Mono is missing, the system's
// fixed font stands in, and its printable characters still fill exactly one cell each.
TEST(ConsoleWindow, CellsAreMeasuredOnDejaVuSansMonoAt12PixelsWhereInstalled) {
  // The window is not shown in this test: the font and the cell size must be ready after
  // construction.
  TConsoleWnd window(nullptr);
  const QFontInfo used(window.CellFont());
  EXPECT_EQ(used.pixelSize(), 12);
  if (!QFontDatabase::hasFamily("Fixedsys") &&
      QFontDatabase::families().contains("DejaVu Sans Mono")) {
    EXPECT_EQ(used.family(), "DejaVu Sans Mono");
  }
  const QFontMetrics metrics(window.CellFont());
  // The loop runs from the blank to '~'; a character of another width would no longer line up with
  // the cell grid.
  for (char ch = 0x20; ch < 0x7F; ++ch)
    EXPECT_EQ(metrics.horizontalAdvance(QChar(ch)), window.CellWidth) << ch;
  EXPECT_GE(window.CellHeight, metrics.height() + 1);
}

// Sends the press without a release, straight to the target, so the test depends on neither
// keyboard focus nor the event loop.
void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
}

TEST(ConsoleWindow, CtrlCPutsTheScreensTextOnTheClipboard) {
  auto window = ShownConsole(10, 4);
  window->write("ab\xC4\r\nline 2");
  Key(AreaOf(*window), Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
  // The single byte C4 comes out as the UTF-8 pair C3 84. Each row is filled with blanks to the 10
  // columns, and the two unused rows below add no lines.
  EXPECT_EQ(Clipboard()->AsText(), "ab\xC3\x84       \r\nline 2    \r\n");
  // Ctrl+C is used up by the copy and must not also reach the program as a key.
  EXPECT_EQ(window->KeyCount, 0);
}

TEST(ConsoleWindow, KeysAreQueuedAsTheConsoleTranslatesThem) {
  auto window = ShownConsole(10, 4);
  QWidget* area = AreaOf(*window);
  Key(area, Qt::Key_Up);
  Key(area, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
  Key(area, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  Key(area, Qt::Key_X, Qt::AltModifier, QStringLiteral("x"));
  Key(area, Qt::Key_F2, Qt::AltModifier);
  Key(area, 0x00C4, Qt::NoModifier, QString::fromUtf8("ä"));
  Key(area, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  // The length is passed explicitly because the queue contains zero bytes, which would end a C
  // string early.
  const std::string queued(reinterpret_cast<const char*>(window->KeyBuffer), window->KeyCount);
  // Up, Alt+X and Alt+F2 each take two bytes, a zero and then a code; the other four keys take
  // one, which makes ten bytes. The umlaut is queued as the single byte E4, not as UTF-8.
  EXPECT_EQ(queued, std::string({0, 72, 9, 'a', 0, '\xD8', 0, '\x82', '\xE4', '\r'}));
}

struct Calls {
  int count = 0;
  void* data = nullptr;
};
// These are globals because the callbacks are plain function pointers, whose lambdas cannot
// capture locals.
Calls console_calls, comm_calls;

TEST(ConsoleWindow, OnlyButtonReleasesOnATrayIconReachTheCallbacks) {
  TConsoleWnd window(nullptr);
  int marker = 0;
  window.CallBackData = &marker;
  // The cast only supplies a recognisable address; the callback below stores the pointer and does
  // not use it as a TComm.
  window.CallBackComm = reinterpret_cast<TComm*>(&window);
  ConsoleCallBack = [](std::int32_t, std::int32_t, void* data) {
    ++console_calls.count;
    console_calls.data = data;
  };
  CommCallBack = [](std::int32_t, std::int32_t, TComm* comm) {
    ++comm_calls.count;
    comm_calls.data = comm;
  };
  for (std::intptr_t ignored :
       {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, WM_MBUTTONUP}) {
    SendMessage(&window, WM_CONSMSG, 0, ignored);
    SendMessage(&window, WM_MONMSG, 0, ignored);
  }
  EXPECT_EQ(console_calls.count, 0);
  EXPECT_EQ(comm_calls.count, 0);
  SendMessage(&window, WM_CONSMSG, 0, WM_LBUTTONUP);
  SendMessage(&window, WM_CONSMSG, 0, WM_RBUTTONUP);
  // The counts add up over the test: two releases for the console give 2, and the other callback
  // stays at 0 because each message has its own target.
  EXPECT_EQ(console_calls.count, 2);
  EXPECT_EQ(console_calls.data, &marker);
  EXPECT_EQ(comm_calls.count, 0);
  SendMessage(&window, WM_MONMSG, 0, WM_RBUTTONUP);
  EXPECT_EQ(comm_calls.count, 1);
  EXPECT_EQ(comm_calls.data, &window);
  // The callbacks are shared by all windows, so they are cleared before the test ends.
  ConsoleCallBack = nullptr;
  CommCallBack = nullptr;
  SendMessage(&window, WM_MONMSG, 0, WM_LBUTTONUP);  // unassigned: nothing
  EXPECT_EQ(comm_calls.count, 1);
}

TEST(ConsoleWindow, IsCreatedHiddenAndClearedWithTheDefaults) {
  TConsoleWnd window(nullptr);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.ScreenSize, (TPoint{80, 25}));
  EXPECT_EQ(window.WindowState(), wsMaximized);
  // A cleared screen gives no text at all, rather than 25 rows of blanks.
  EXPECT_EQ(window.ClipboardText(), "");
  EXPECT_TRUE(window.UseHalt);
  window.write("hidden text");  // no drawing while hidden, the cells still change
  // "hidden text" has 11 characters; CursorPos counts from zero, unlike GotoXY.
  EXPECT_EQ(window.CursorPos, (TPoint{11, 0}));
}

}  // namespace
