/*
 * Passes Qt's events on to the console window, which does the actual painting, key and mouse work.
 * A key press arrives there in two steps, first as a virtual key and then, unless it was consumed,
 * as the bytes it types. The viewport's size and the scroll positions are copied into the window's
 * View, so the window works from those numbers. Painting, keys, wheel and clicks run inside
 * Application->Guarded.
 */
#include "units/console_area.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "toolkit/application.h"
#include "units/code_pages.h"
#include "units/console_qt_keys.h"
#include "units/console_wnd.h"

ConsoleArea::ConsoleArea(TConsoleWnd* window) : QAbstractScrollArea(window), window_(window) {
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  // Qt erases nothing before a paint event, so the window's painting has to cover the whole
  // requested rectangle.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
}

bool ConsoleArea::event(QEvent* event) {
  // Tab and Backtab reach the key handler instead of moving the focus.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void ConsoleArea::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  Application->Guarded([&] { window_->WindowPaint(painter, event->rect()); });
}

void ConsoleArea::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The new size is stored first, so that FormResize already finds it in View.
  window_->View.AreaWidth = viewport()->width();
  window_->View.AreaHeight = viewport()->height();
  window_->FormResize();
}

// The positions come from the bars themselves; dx and dy only shift the pixels already drawn, and
// Qt requests a repaint of the strip this uncovers.
void ConsoleArea::scrollContentsBy(int dx, int dy) {
  window_->View.H = horizontalScrollBar()->value();
  window_->View.V = verticalScrollBar()->value();
  viewport()->scroll(dx, dy);
}

void ConsoleArea::keyPressEvent(QKeyEvent* event) {
  Application->Guarded([&] { KeyPressed(event); });
  event->accept();
}

// The key-down event, then the character event for what the key types; Tab already queued
// its byte, a consumed key and Alt with a letter type nothing.
void ConsoleArea::KeyPressed(QKeyEvent* event) {
  const std::uint16_t virtual_key = VirtualKey(event->key());
  const TShiftSet shift = ShiftOf(event->modifiers());
  std::uint16_t key = virtual_key;
  // FormKeyDown takes key by reference and sets it to 0 to consume it; virtual_key keeps the
  // original for the next test.
  if (key != 0) window_->FormKeyDown(key, shift);
  // A key without a virtual code also has key at 0 but was not consumed, so its text still goes
  // on.
  if (virtual_key == 9 || (virtual_key != 0 && key == 0)) return;
  // Ctrl and Alt together are let through, because AltGr characters can arrive with both set.
  if ((shift & ssAlt) && !(shift & ssCtrl)) return;
  for (char32_t character : event->text().toUcs4()) {
    std::uint8_t byte = UnicodeToAnsi(character);
    // Byte 0 means that code page 1252 lacks the character, unless the typed character is 0
    // itself.
    if (byte != 0 || character == 0) window_->FormKeyPress(static_cast<char>(byte));
  }
}

void ConsoleArea::wheelEvent(QWheelEvent* event) {
  Application->Guarded([&] { window_->FormMouseWheel(event->angleDelta().y()); });
  event->accept();
}

void ConsoleArea::MouseDown(QMouseEvent* event, bool double_click) {
  // A button other than left or right counts as the middle one.
  TMouseButton button = event->button() == Qt::LeftButton    ? mbLeft
                        : event->button() == Qt::RightButton ? mbRight
                                                             : mbMiddle;
  TShiftSet shift = ShiftOf(event->modifiers());
  if (double_click) shift |= ssDouble;
  const QPoint at = event->position().toPoint();  // in the viewport's pixels
  Application->Guarded([&] { window_->FormMouseDown(button, shift, at.x(), at.y()); });
}

void ConsoleArea::mousePressEvent(QMouseEvent* event) { MouseDown(event, false); }

void ConsoleArea::mouseDoubleClickEvent(QMouseEvent* event) { MouseDown(event, true); }
