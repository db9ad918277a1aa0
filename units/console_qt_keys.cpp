/*
 * Translates Qt's key codes and modifiers into the numbers that the console screen's key tables
 * and tests work with.
 */
#include "units/console_qt_keys.h"

std::uint16_t VirtualKey(int qt_key) {
  if ((qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) || (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z))
    return static_cast<std::uint16_t>(qt_key);  // the same character codes
  // F5 lies four after F1 and becomes 116.
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) return 112 + (qt_key - Qt::Key_F1);
  switch (qt_key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    // Backtab is what Qt reports for Shift+Tab; the Shift itself still shows in the modifiers.
    case Qt::Key_Backtab:
      return 9;
    case Qt::Key_Return:
    // Enter is the keypad's key and is not told apart from Return.
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    default:
      return 0;
  }
}

// Modifiers other than these three, such as the keypad flag, are dropped.
TShiftSet ShiftOf(Qt::KeyboardModifiers modifiers) {
  TShiftSet shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  return shift;
}
