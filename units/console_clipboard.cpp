/*
 * Makes the clipboard text from the character cells: blank rows at the bottom are cut off, while
 * blank rows above them and the blanks at a row's end stay.
 */
#include "units/console_screen.h"

std::string ConsoleScreen::ClipboardText() const {
  if (ScreenChars.empty()) return {};
  auto blank_row = [&](std::int32_t row) {
    // Each row is looked up through ScreenIndex because its place in the buffer moves when the
    // screen scrolls.
    const std::uint8_t* cells = ScreenChars.data() + ScreenIndex(0, row);
    for (std::int32_t x = 0; x < ScreenSize.X; ++x) {
      if (cells[x] != ' ') return false;
    }
    return true;
  };
  std::int32_t rows = ScreenSize.Y;
  while (rows > 0 && blank_row(rows - 1)) --rows;
  std::string text;
  text.reserve(static_cast<std::size_t>(ScreenSize.X + 2) * rows);
  for (std::int32_t row = 0; row < rows; ++row) {
    const std::uint8_t* cells = ScreenChars.data() + ScreenIndex(0, row);
    text.append(reinterpret_cast<const char*>(cells), ScreenSize.X);
    text += "\r\n";
  }
  return text;
}

void ConsoleScreen::CopyTextToClipboard() {
  if (ScreenChars.empty()) return;
  PutOnClipboard(ClipboardText());
}
