#pragma once

#include <QAbstractScrollArea>

class TConsoleWnd;

// The console window's scroll area: its viewport is the drawing area; paint requests, keys,
// the wheel, clicks, resizes and scroll-bar moves go to the window.
class ConsoleArea : public QAbstractScrollArea {
 public:
  explicit ConsoleArea(TConsoleWnd* window);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key of the console

 private:
  void KeyPressed(QKeyEvent* event);
  void MouseDown(QMouseEvent* event, bool double_click);

  TConsoleWnd* window_;
};
