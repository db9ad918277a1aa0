/*
 * Shows the screen model in a Qt form and ties the model's hooks to widgets and the application.
 * The drawing hooks only mark or move pixels of the viewport; WindowPaint later fetches the cells
 * as colour runs and DrawRow paints them, so the buffers must be up to date before a hook is
 * called. Cell size and scroll position, kept in the model, convert between cells and pixels
 * throughout. Two tray messages take a separate path, from Dispatch to the global callbacks.
 */
#include "units/console_wnd.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include "toolkit/ansi_text.h"
#include "toolkit/application.h"
#include "toolkit/clipboard.h"
#include "units/code_pages.h"
#include "units/console_area.h"

TConsoleWnd::TConsoleWnd(TComponent* AOwner) : TForm(AOwner), area_(new ConsoleArea(this)) {
  auto* layout = new QVBoxLayout(ClientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(area_);
  // The window's keyboard is its text area's: focus given to the window goes there.
  setFocusProxy(area_);
  SetBounds(441, 165, 435, 300);
  SetColor(clWhite);
  // The resource's Fixedsys; where it is missing, DejaVu Sans Mono at 12 px stands in.
  font_ = ScreenFont("Fixedsys", -12, TFontPitch::Fixed);
  // Has to come before the size is set, because the limits are computed from the cell size.
  MeasureCells();
  // Repeats the base constructor's call with the same size: only now does it reach this class's
  // ApplySizeConstraints.
  SetScreenSize(ScreenSize);
  SetWindowState(wsMaximized);
  setWindowIcon(Application->Icon());
  ClrScr();
  OnShow = [this](TObject*) { FormShow(); };
}

// Empties the buffers; the zero size returns before the size limits would be applied to a window
// being destroyed.
TConsoleWnd::~TConsoleWnd() { MyDestroy(); }

// One cell is as wide as "0" and as high as the text "ABCDÄjyŽ" plus one pixel. Glyphs are
// spaced to the whole-pixel cell width, so that a run's text stays on its cells.
void TConsoleWnd::MeasureCells() {
  QFontMetrics metrics(font_);
  CellWidth = metrics.horizontalAdvance(QStringLiteral("0"));
  QFontMetricsF exact(font_);
  // The spacing makes up the rounding: an exact width of 7.2 in a cell of 7 gives -0.2 per glyph.
  font_.setLetterSpacing(QFont::AbsoluteSpacing,
                         CellWidth - exact.horizontalAdvance(QStringLiteral("0")));
  CellHeight = QFontMetrics(font_).boundingRect(QString::fromUtf8("ABCDÄjyŽ")).height() + 1;
  // The sample text may be lower than the font's line height, so the larger of the two decides.
  CellHeight = std::max(CellHeight, QFontMetrics(font_).height() + 1);
  ascent_ = QFontMetrics(font_).ascent();
}

QWidget* TConsoleWnd::DrawingArea() const { return area_->viewport(); }

bool TConsoleWnd::FormVisible() const { return isVisible(); }

bool TConsoleWnd::FormShowing() const { return isVisible() && !isMinimized(); }

QRect TConsoleWnd::CellRect(std::int32_t a, std::int32_t c, std::int32_t b, std::int32_t d) const {
  // Both corner cells are included, and so are QRect's corner pixels, hence the - 1: column 2
  // alone, 8 pixels wide and unscrolled, covers pixels 16 to 23.
  return QRect(QPoint(a * CellWidth - View.H, c * CellHeight - View.V),
               QPoint((b + 1) * CellWidth - View.H - 1, (d + 1) * CellHeight - View.V - 1));
}

void TConsoleWnd::TextOutput(std::int32_t X, std::int32_t Y, std::int32_t Count) {
  // Only requests a repaint; the characters are read from the buffers when the paint event comes.
  if (Count > 0) DrawingArea()->update(CellRect(X, Y, X + Count - 1, Y));
}

void TConsoleWnd::RedrawCells(std::int32_t a, std::int32_t c, std::int32_t b, std::int32_t d) {
  if (a <= b && c <= d) DrawingArea()->update(CellRect(a, c, b, d));
}

void TConsoleWnd::ScrollCellsUp(std::int32_t a, std::int32_t c, std::int32_t b, std::int32_t d) {
  // Qt moves the pixels inside the rectangle and requests a repaint of the uncovered strip. The
  // buffers are not touched here.
  DrawingArea()->scroll(0, -CellHeight, CellRect(a, c, b, d));
}

// The re-layout under new constraints: the scroll ranges follow the buffer's size.
void TConsoleWnd::Relayout() {
  ApplySizeConstraints();
  FormResize();
  DrawingArea()->update();
}

void TConsoleWnd::ApplySizeConstraints() {
  // Read before the limits change and set again at the end, so that resizing under new limits does
  // not lose a maximised state.
  const TWindowState state = WindowState();
  // Frame and caption stay 0, as Qt's size limits do not count the window frame.
  ConsoleMetrics metrics;
  metrics.VScrollWidth = metrics.HScrollHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  // With no screen both measures stay 0, the maxima come out as 0 and the minima take their place
  // below.
  if (where) {
    metrics.ScreenWidth = where->availableGeometry().width();
    metrics.ScreenHeight = where->availableGeometry().height();
  }
  metrics.HasMenu = Menu() != nullptr;
  metrics.Menu = metrics.HasMenu ? menuBar()->sizeHint().height() : 0;
  const ConsoleConstraints limits =
      ConsoleSizeConstraints(ScreenSize, CellWidth, CellHeight, metrics);
  setMinimumSize(limits.MinWidth, limits.MinHeight);
  // A small buffer can give a maximum below the minimum: 10 columns of 8 pixels and a 16 pixel bar
  // make 96 against 144. The minimum wins.
  setMaximumSize(std::max(limits.MinWidth, limits.MaxWidth),
                 std::max(limits.MinHeight, limits.MaxHeight));
  SetWindowState(state);
}

void TConsoleWnd::ViewScrolled() {
  QScrollBar* horizontal = area_->horizontalScrollBar();
  QScrollBar* vertical = area_->verticalScrollBar();
  horizontal->setSingleStep(std::max(1, View.HorzIncrement));
  vertical->setSingleStep(std::max(1, View.VertIncrement));
  horizontal->setPageStep(std::max(1, View.AreaWidth));
  vertical->setPageStep(std::max(1, View.AreaHeight));
  // Ranges are set before values because a scroll bar cuts its value to its range. A buffer 640
  // wide in an area of 500 gives 0..140.
  horizontal->setRange(0, std::max(0, View.HorzRange - View.AreaWidth));
  vertical->setRange(0, std::max(0, View.VertRange - View.AreaHeight));
  horizontal->setValue(View.H);
  vertical->setValue(View.V);
  // Reads back what the bars accepted, so that drawing and bars agree: in that case an H of 640
  // becomes 140.
  View.H = horizontal->value();
  View.V = vertical->value();
}

// Carries out the window's pending repaints now.
void TConsoleWnd::UpdateWindow() {
  // Delivers just this window's update requests, so no key or mouse event is handled in between.
  QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

void TConsoleWnd::Beep() { QApplication::beep(); }

void TConsoleWnd::ProcessMessages() { Application->ProcessMessages(); }

// Terminate and Terminated both go to the application, so the base class's own flag plays no part
// in this window.
void TConsoleWnd::Terminate() { Application->Terminate(); }

bool TConsoleWnd::Terminated() const { return Application->Terminated(); }

// Blocks the calling thread for 10 ms, without handling events.
void TConsoleWnd::WaitTick() { QThread::msleep(10); }

void TConsoleWnd::PutOnClipboard(const std::string& text) {
  Clipboard()->Clear();
  Clipboard()->SetAsText(AnsiToUtf8(text));
}

void TConsoleWnd::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_CONSMSG) {
    WM_ConsMsg(Message);
  } else if (Message.Msg == WM_MONMSG) {
    WM_MonMsg(Message);
  } else {
    TForm::Dispatch(Message);
  }
}

namespace {

// The mouse position of a button release on a tray icon; false for any other message.
bool TrayRelease(const TMessage& message, TPoint& at) {
  // LParam carries the mouse message of the icon, either button counting.
  if (message.LParam != WM_LBUTTONUP && message.LParam != WM_RBUTTONUP) return false;
  // The position is the pointer's current one, not one from the message; if it can't be read, no
  // callback runs.
  return GetCursorPos(at);
}

}  // namespace

void TConsoleWnd::WM_ConsMsg(TMessage& Message) {
  TPoint at;
  if (TrayRelease(Message, at) && ConsoleCallBack) ConsoleCallBack(at.X, at.Y, CallBackData);
}

void TConsoleWnd::WM_MonMsg(TMessage& Message) {
  TPoint at;
  if (TrayRelease(Message, at) && CommCallBack) CommCallBack(at.X, at.Y, CallBackComm);
}

void TConsoleWnd::WindowPaint(QPainter& painter, const QRect& update) {
  if (CellWidth <= 0 || CellHeight <= 0) return;
  painter.setFont(font_);
  // A new painter has its own pen and brush, so colours remembered from the last paint would be
  // wrong. The value lies outside the 24-bit colours, which makes the first run set both.
  BrushColorCache = FontColorCache = static_cast<TColor>(-1);
  // PaintCells wants exclusive ends, while QRect's right() and bottom() are the last pixels
  // inside; left plus width gives the end.
  const CellRange cells = PaintCells(update.left(), update.top(), update.left() + update.width(),
                                     update.top() + update.height());
  for (std::int32_t row = cells.FirstRow; row < cells.EndRow; ++row) {
    DrawRow(painter, cells.FirstColumn, row, cells.EndColumn - cells.FirstColumn);
  }
}

void TConsoleWnd::SetNewColor(QPainter& painter, TColor Fore, TColor Back) {
  if (Fore != FontColorCache) {
    painter.setPen(ToQColor(Fore));
    FontColorCache = Fore;
  }
  if (Back != BrushColorCache) {
    painter.setBrush(ToQColor(Back));
    BrushColorCache = Back;
  }
}

// One fill and one text per run of equal colours.
void TConsoleWnd::DrawRow(QPainter& painter, std::int32_t X, std::int32_t Y, std::int32_t Count) {
  CellRuns(X, Y, Count, runs_);
  const std::int32_t top = Y * CellHeight - View.V;
  QString text;
  for (const CellRun& run : runs_) {
    const std::int32_t left = run.Column * CellWidth - View.H;
    SetNewColor(painter, run.Fore, run.Back);
    // The fill comes first, as it would cover the text.
    painter.fillRect(left, top, run.Count * CellWidth, CellHeight, painter.brush());
    if (!run.Chars) continue;  // blanks outside the buffer
    text.resize(run.Count);
    // One character per cell, so the letter spacing puts character i at left + i * CellWidth.
    for (std::int32_t i = 0; i < run.Count; ++i) text[i] = QChar(AnsiToUnicode(run.Chars[i]));
    // drawText takes the baseline, which lies ascent_ below the top of the row.
    painter.drawText(left, top + ascent_, text);
  }
}
