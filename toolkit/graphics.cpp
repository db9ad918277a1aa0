#include "toolkit/graphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <cstdlib>

QColor ToQColor(TColor color) {
  if (color == clBtnFace) return QApplication::palette().color(QPalette::Button);
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont ScreenFont(const std::string& family, int height, TFontPitch pitch) {
  const QString name = QString::fromStdString(family);
  QFont font;
  if (QFontDatabase::hasFamily(name)) {
    font.setFamily(name);
  } else {
    const bool fixed = pitch == TFontPitch::Fixed;
    font = QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    font.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
  }
  if (pitch == TFontPitch::Fixed) font.setFixedPitch(true);
  font.setPixelSize(std::abs(height) > 0 ? std::abs(height) : 11);
  return font;
}
