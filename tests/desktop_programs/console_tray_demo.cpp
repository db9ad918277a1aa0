// A serial port's monitor as the serial port unit builds it: the hidden 88 x 40 "RS232
// Monitor" window with its tray icon, whose button release shows the window maximised, and
// its resting timer, which renders the codes of a short session on COM3 as the unit renders
// them, below a few lines of coloured text. Prints "tray ready" once the icon is added and
// "callback" when a click reaches the callback. Runs until it is ended from outside.
#include <QApplication>
#include <cstdint>
#include <cstdio>

#include "toolkit/application.h"
#include "toolkit/tray_icon.h"
#include "units/console_wnd.h"
#include "units/serial_monitor.h"
#include "units/tcomm.h"

namespace {

// The monitor of a port on COM3 without the port.
class Com3Monitor {
 public:
  Com3Monitor() : monitor_(nullptr, comm_monitor_look(nullptr), [this] { Render(); }) {}

  SerialMonitor<MonitorRing>& monitor() { return monitor_; }

 private:
  void Render() {
    monitor_.Pass([this](std::uint32_t code) { render_comm_code(code, 3, monitor_); });
  }

  SerialMonitor<MonitorRing> monitor_;
};

Com3Monitor* shown_by_click = nullptr;

void ShowMonitor(std::int32_t x, std::int32_t y, TComm*) {
  shown_by_click->monitor().ShowMaximised();
  std::printf("callback %d %d\n", x, y);
  std::fflush(stdout);
}

void WriteSample(TConsoleWnd& window) {
  const TColor colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  window.writeln(" ' ': sent hex. byte");
  window.writeln(" '.': received hex. byte");
  for (TColor colour : colours) {
    window.TextColor(colour);
    window.write(" %6.6x", {static_cast<std::int32_t>(colour)});
  }
  window.writeln();
  window.TextColor(0x000000);
  window.TextBackground(0x00C0FF);
  window.write(
      " Gr\xFC\xDF"
      "e \xC4\xD6\xDC \x80 ");
  window.TextBackground(0x000000);
  window.TextColor(0xFFFFFF);
  window.writeln();
}

// The port opens at 2400 baud, a request goes out and four bytes come back.
void PutSession(SerialMonitor<MonitorRing>& monitor) {
  monitor.Put(0xC0000000 | 2400);
  for (std::uint32_t byte : {0x0D, 0x00, 0x00, 0xFA, 0x01, 0xE7, 0x00, 0x00, 0x00, 0x00})
    monitor.Put(0x48000000 | byte);
  for (int i = 0; i < 4; ++i) monitor.Put(0x20000055);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  Application->Initialize(argc, argv);
  Com3Monitor port;
  shown_by_click = &port;
  port.monitor().RouteTrayClicks(ShowMonitor, nullptr);
  WriteSample(*port.monitor().Window());
  PutSession(port.monitor());
  std::printf("tray ready, system tray %s\n", TrayIconsInSystemTray() ? "yes" : "no");
  std::fflush(stdout);
  return application.exec();
}
