#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "units/console_screen.h"

// The screen's rows in logical order, trailing blanks cut, down to the last row written.
inline std::vector<std::string> screen_lines(const ConsoleScreen& screen) {
  std::vector<std::string> lines;
  std::istringstream text(screen.ClipboardText());
  for (std::string line; std::getline(text, line, '\n');) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}
