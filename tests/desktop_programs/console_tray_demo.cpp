// A console window as a serial-port monitor has it: hidden, 88 x 40 cells of coloured
// text, with a tray icon whose button release shows the window maximised. Prints
// "tray ready" once the icon is added and "callback" when a click reaches the callback.
// Runs until it is ended from outside.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "toolkit/application.h"
#include "toolkit/tray_icon.h"
#include "units/console_wnd.h"

namespace {

TConsoleWnd* monitor = nullptr;

void ShowMonitor(std::int32_t x, std::int32_t y, TComm*) {
  monitor->SetVisible(true);
  monitor->SetWindowState(wsMaximized);
  monitor->SetFocus();
  std::printf("callback %d %d\n", x, y);
  std::fflush(stdout);
}

QIcon MonitorIcon() {
  QPixmap picture(32, 32);
  picture.fill(QColor(0, 0, 160));
  QPainter painter(&picture);
  painter.fillRect(6, 6, 20, 20, QColor(255, 200, 0));
  return QIcon(picture);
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
  window.TextColor(0xFF00FF);
  window.write(" 02:03.004");
  window.TextColor(0xFFFFFF);
  window.writeln(" <open 2400 / COM3>");
  window.write(" 0D 00 00 FA 01 E7 00 00 00 00 .55 .55 .55 .55");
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

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  Application->Initialize(argc, argv);
  TConsoleWnd window(nullptr);
  monitor = &window;
  window.SetCaption("RS232 Monitor");
  window.setWindowIcon(MonitorIcon());
  window.SetVisible(false);
  window.NewScreenSize(88, 40);
  window.UseHalt = false;
  WriteSample(window);
  CommCallBack = ShowMonitor;
  window.CallBackComm = nullptr;

  NOTIFYICONDATA tray;
  tray.hWnd = &window;
  tray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  tray.uCallbackMessage = WM_MONMSG;
  tray.hIcon = window.Icon();
  std::strncpy(tray.szTip, "RS232 Monitor", sizeof tray.szTip - 1);
  Shell_NotifyIcon(NIM_ADD, tray);
  std::printf("tray ready, system tray %s\n", TrayIconsInSystemTray() ? "yes" : "no");
  std::fflush(stdout);
  while (!Application->Terminated()) {
    Application->ProcessMessages();
    QThread::msleep(10);
  }
  Shell_NotifyIcon(NIM_DELETE, tray);
  return 0;
}
