#pragma once

#include <Qt>
#include <cstdint>

#include "units/console_screen.h"

// The virtual-key code of a Qt key (Tab 9, PgUp 33 .. Down 40, Insert 45, Delete 46,
// digits and letters their upper-case character, F1 112 .. F12 123, Escape 27, Enter 13,
// Backspace 8); 0 for a key without one.
std::uint16_t VirtualKey(int qt_key);

// The console window's modifier set of Qt's modifiers.
TShiftSet ShiftOf(Qt::KeyboardModifiers modifiers);
