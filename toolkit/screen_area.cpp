/*
 * Finds the primary screen's free rectangle and clamps a window's corner into a given area.
 */
#include "toolkit/screen_area.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

QRect ScreenFreeArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QPoint PlaceInside(const QRect& wanted, const QRect& area) {
  // QRect's right() is the last pixel inside, hence the + 1: in an area 0..99, a window 30 wide
  // wanted at 90 goes to 70. The outer max lets the left edge win when the window is too wide.
  const int left =
      std::max(area.left(), std::min(wanted.left(), area.right() + 1 - wanted.width()));
  const int top = std::max(area.top(), std::min(wanted.top(), area.bottom() + 1 - wanted.height()));
  return {left, top};
}
