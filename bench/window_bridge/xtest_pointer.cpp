/*
 * Looks up five X functions by name and drives the pointer through them. display_ is set last, so
 * a non-null display_ means that every function pointer is usable; click and move check this
 * through ok() before they call any.
 */
#include "bench/window_bridge/xtest_pointer.h"

#include <dlfcn.h>

XTestPointer::XTestPointer(const std::string& display_name) {
  x11_ = dlopen("libX11.so.6", RTLD_NOW);
  xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
  if (x11_ == nullptr || xtst_ == nullptr) return;
  const auto open_display = reinterpret_cast<OpenDisplay>(dlsym(x11_, "XOpenDisplay"));
  close_display_ = reinterpret_cast<CloseDisplay>(dlsym(x11_, "XCloseDisplay"));
  sync_ = reinterpret_cast<Sync>(dlsym(x11_, "XSync"));
  fake_button_event_ = reinterpret_cast<FakeButtonEvent>(dlsym(xtst_, "XTestFakeButtonEvent"));
  fake_motion_event_ = reinterpret_cast<FakeMotionEvent>(dlsym(xtst_, "XTestFakeMotionEvent"));
  if (open_display == nullptr || close_display_ == nullptr || sync_ == nullptr ||
      fake_button_event_ == nullptr || fake_motion_event_ == nullptr) {
    return;
  }
  display_ = open_display(display_name.c_str());
}

XTestPointer::~XTestPointer() {
  // close_display_ points into libX11, so the display is closed while that library is still
  // loaded. Handles left null by a constructor that returned early are skipped.
  if (display_ != nullptr) close_display_(display_);
  if (xtst_ != nullptr) dlclose(xtst_);
  if (x11_ != nullptr) dlclose(x11_);
}

bool XTestPointer::button(bool press) {
  // Button 1, no delay; the sync returns once the server has taken the event.
  return fake_button_event_(display_, 1, press ? 1 : 0, 0) != 0 && sync_(display_, 0) != 0;
}

std::optional<XTestPointer::Clock::time_point> XTestPointer::click() {
  if (!ok() || !button(true)) return std::nullopt;
  // Taken once the press is synced, so a time measured from here leaves out the press's round trip
  // to the server but includes the release's.
  const Clock::time_point release = Clock::now();
  if (!button(false)) return std::nullopt;
  return release;
}

bool XTestPointer::move(int x, int y) {
  // On the display's default screen (-1), no delay; the sync returns once the server has it.
  return ok() && fake_motion_event_(display_, -1, x, y, 0) != 0 && sync_(display_, 0) != 0;
}
