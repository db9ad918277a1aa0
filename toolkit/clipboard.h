#pragma once

#include <string>

// The system clipboard's text (UTF-8). Under X it is the CLIPBOARD selection, held
// by the program for as long as it runs.
class TClipboard {
 public:
  void Clear();
  void SetAsText(const std::string& text);
  std::string AsText() const;
};

TClipboard* Clipboard();
