#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <cstdint>
#include <string>

// A colour as the window code holds it: red in the low byte, then green, then blue.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
// The face colour of buttons and dialogs, taken from the style.
constexpr TColor clBtnFace = 0x8000000F;

QColor ToQColor(TColor color);

enum class TFontPitch { Default, Fixed };

// The family that stands in for a missing fixed-pitch one where the machine has it.
constexpr const char* fixed_pitch_stand_in = "DejaVu Sans Mono";

// The font that stands in for a missing family, given the installed families: for a fixed
// pitch fixed_pitch_stand_in, or the system's fixed font where that is not installed; for any
// other pitch the system's sans-serif font.
QFont StandInFont(TFontPitch pitch, const QStringList& installed);

// The font of that family and height in the toolkit's sense: a negative height is the
// character height in pixels (-11: 11 pixels), a positive one the cell height. Where
// the family does not exist, StandInFont of the same pixel height stands in.
QFont ScreenFont(const std::string& family, int height, TFontPitch pitch = TFontPitch::Default);
