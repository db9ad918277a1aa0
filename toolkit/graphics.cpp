#include "toolkit/graphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <cstdlib>

QColor ToQColor(TColor color) {
  if (color == clBtnFace) return QApplication::palette().color(QPalette::Button);
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont StandInFont(TFontPitch pitch, const QStringList& installed) {
  const bool fixed = pitch == TFontPitch::Fixed;
  QFont font;
  // The system's fixed font is not always fixed-pitch (it may resolve to a font without
  // a declared spacing), so a cell grid asks for DejaVu Sans Mono by name first.
  const QString stand_in = QString::fromLatin1(fixed_pitch_stand_in);
  if (fixed && installed.contains(stand_in)) {
    font.setFamily(stand_in);
  } else {
    font = QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
  }
  font.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
  return font;
}

QFont ScreenFont(const std::string& family, int height, TFontPitch pitch) {
  const QString name = QString::fromStdString(family);
  QFont font;
  if (QFontDatabase::hasFamily(name)) {
    font.setFamily(name);
  } else {
    font = StandInFont(pitch, QFontDatabase::families());
  }
  if (pitch == TFontPitch::Fixed) font.setFixedPitch(true);
  font.setPixelSize(std::abs(height) > 0 ? std::abs(height) : 11);
  return font;
}
