#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <memory>

#include "toolkit/application.h"
#include "units/console_wnd.h"

// Collects the regions that a widget is asked to paint.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

// A console window of the given size, shown normal (not maximised) at a fixed size.
inline std::unique_ptr<TConsoleWnd> ShownConsole(int cols, int rows, int width = 435,
                                                 int height = 300) {
  auto window = std::make_unique<TConsoleWnd>(nullptr);
  window->NewScreenSize(cols, rows);
  window->SetWindowState(wsNormal);
  window->Show();
  window->resize(width, height);
  QApplication::processEvents();
  return window;
}

inline QAbstractScrollArea* AreaOf(TConsoleWnd& window) {
  return static_cast<QAbstractScrollArea*>(window.DrawingArea()->parentWidget());
}

inline QColor Rgb(TColor color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}
