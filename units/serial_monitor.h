#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/component.h"
#include "units/locked_monitor_ring.h"
#include "units/monitor_guard.h"
#include "units/monitor_ring.h"
#include "units/monitor_text.h"

class TComm;
class TConsoleWnd;
class TPopUpMenuClass;
class TTimer;
struct NOTIFYICONDATA;

// What tells one serial port's monitor from another's besides its text: its tray icon, and
// whether its window asks the application to end while hidden (UseHalt).
struct MonitorLook {
  unsigned tray_message = 0;  // the icon's callback message to the window
  std::string tip;            // the icon's tip, cut at 63 characters; empty: no tip at all
  bool use_halt = true;
};

// The window side of a serial port's monitor: the hidden "RS232 Monitor" console window of
// 88 x 40 cells, its tray icon, the popup menu "&Show monitor" that shows the window
// maximised, and the refresh timer (200 ms) that runs the owner's renderer pass. The timer
// rests while there is nothing to show; Wake starts it again from any thread. The rest
// belongs to the GUI thread. As a MonitorText it writes a renderer's text into the window.
// The window's owner may free it first: the operations then do nothing.
class MonitorWindow : public MonitorText {
 public:
  MonitorWindow(TComponent* owner, const MonitorLook& look, std::function<void()> on_tick);
  ~MonitorWindow() override;
  MonitorWindow(const MonitorWindow&) = delete;
  MonitorWindow& operator=(const MonitorWindow&) = delete;

  // Any thread: the timer ticks again (unless it was switched off).
  void Wake();

  // Removes the icon and frees the timer and the menu; the window releases its screen
  // buffers and stays until the monitor goes.
  void TakeApart();

  TConsoleWnd* Window() const;
  TTimer* Timer() const;
  const NOTIFYICONDATA& TrayIcon() const;
  TPopUpMenuClass* Menu() const;

  // A button release on the icon calls the console unit's callback with the mouse position
  // and this third argument: ConsoleCallBack for a console icon's message, CommCallBack for a
  // serial port's. The callback is one for all windows; the argument is this window's.
  void RouteTrayClicks(void (*console_callback)(std::int32_t, std::int32_t, void*), void* data);
  void RouteTrayClicks(void (*comm_callback)(std::int32_t, std::int32_t, TComm*), TComm* comm);

  void ShowMaximised();
  void Show();
  void PopUpMenu(std::int32_t X, std::int32_t Y);
  // The window's caption and the start of the tip (the rest of the old tip stays behind).
  void ChangeCaption(const std::string& caption);
  void NewScreenSize(std::int32_t columns, std::int32_t rows);
  // 0 while the timer is off, else its interval; ms <= 0 switches it off, a positive ms sets
  // the interval and leaves it off when it is.
  std::int32_t TimerInterval() const;
  void SetTimerInterval(std::int32_t ms);

  void write(const char* text) override;
  void write(const std::string& text);
  void writeln() override;
  void WriteChar(std::uint8_t c);

 protected:
  // Nothing left to show: the timer waits for the next Wake.
  void Rest();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// A serial port's monitor: every code goes into the ring at once, and the timer's pass turns
// the waiting codes into text on the GUI thread, in batches. The code that makes the ring
// non-empty wakes the timer; the pass that empties it lets it rest. Ring is MonitorRing for a
// port used on the GUI thread only, LockedMonitorRing for one whose codes come from other
// threads too.
template <class Ring>
class SerialMonitor : public MonitorWindow {
 public:
  using MonitorWindow::MonitorWindow;

  void Put(std::uint32_t code) {
    if (ring_.Put(code)) Wake();
  }
  // The oldest code, 0 when there is none.
  std::uint32_t Take() { return ring_.Get(); }
  bool Empty() const { return ring_.Empty(); }

  // One renderer pass: render(code) for every waiting code, codes stored meanwhile included.
  // A pass started inside another, or with the window gone, leaves the codes waiting.
  template <class Render>
  void Pass(Render&& render) {
    MonitorGuard guard(MonitorLock);
    if (!guard.Free() || Window() == nullptr) return;
    while (std::uint32_t code = Take()) render(code);
    // A code that another thread stores after the last take finds the ring empty and wakes
    // the timer, which the GUI thread carries out after this rest.
    Rest();
  }

  std::int32_t MonitorLock = 1;  // re-entry guard of the renderer pass

 private:
  Ring ring_;
};
