#pragma once

#include <chrono>
#include <optional>
#include <string>

// Clicks and moves the mouse on an X display through the XTest extension, as xdotool does, but from
// this process: xdotool's own start-up (50 to 400 ms on a busy machine) would hide the
// moment of the click. The X libraries are loaded at run time (xdotool's own libX11 and
// libXtst), so that the build needs no X headers.
class XTestPointer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit XTestPointer(const std::string& display_name);
  ~XTestPointer();
  XTestPointer(const XTestPointer&) = delete;
  XTestPointer& operator=(const XTestPointer&) = delete;

  bool ok() const { return display_ != nullptr; }

  // Presses and releases button 1 where the pointer stands (a button acts on its release);
  // the moment just before the release went out, or nothing when the display is gone.
  std::optional<Clock::time_point> click();
  // Moves the pointer to (x, y) on the screen; false when the display is gone.
  bool move(int x, int y);

 private:
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using Sync = int (*)(void*, int);
  using FakeButtonEvent = int (*)(void*, unsigned int, int, unsigned long);
  using FakeMotionEvent = int (*)(void*, int, int, int, unsigned long);

  bool button(bool press);

  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  CloseDisplay close_display_ = nullptr;
  Sync sync_ = nullptr;
  FakeButtonEvent fake_button_event_ = nullptr;
  FakeMotionEvent fake_motion_event_ = nullptr;
};
