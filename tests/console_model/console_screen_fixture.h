#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "units/console_screen.h"

// A console screen whose window shows, records what it is asked to draw and scroll, and
// feeds scripted key bytes into the queue when messages are processed.
class RecordingScreen : public ConsoleScreen {
 public:
  struct Drawn {
    std::int32_t x, y, count;
    friend bool operator==(const Drawn&, const Drawn&) = default;
  };

  explicit RecordingScreen(std::int32_t cols = 80, std::int32_t rows = 25) {
    CellWidth = 8;
    CellHeight = 16;
    NewScreenSize(cols, rows);
  }

  // Logical row y as text.
  std::string Row(std::int32_t y) const {
    return std::string(reinterpret_cast<const char*>(ScreenChars.data() + ScreenIndex(0, y)),
                       ScreenSize.X);
  }
  std::string Written(const std::string& bytes) {
    write(bytes);
    return Row(CursorPos.Y);
  }

  bool shows = true;
  bool visible = true;
  std::vector<Drawn> drawn;
  int scrolls = 0, beeps = 0, relayouts = 0;
  std::vector<std::string> clipboard;
  std::deque<std::string> typed;  // one string per message pass
  int ticks = 0;

 protected:
  bool FormVisible() const override { return visible; }
  bool FormShowing() const override { return shows; }
  void TextOutput(std::int32_t x, std::int32_t y, std::int32_t count) override {
    drawn.push_back({x, y, count});
  }
  void ScrollCellsUp(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { ++scrolls; }
  void Relayout() override { ++relayouts; }
  void Beep() override { ++beeps; }
  void PutOnClipboard(const std::string& text) override { clipboard.push_back(text); }
  void ProcessMessages() override {
    if (typed.empty()) return;
    for (char c : typed.front()) FormKeyPress(c);
    typed.pop_front();
  }
  void WaitTick() override {
    if (++ticks > 1000) Terminate();  // a read that waits for ever ends the test
  }
};
