// A toolkit window with a tray icon, for the end-to-end tests on a real display. The
// window starts hidden; every tray message it gets is printed, and a button release
// shows the window. It runs until it is ended from outside.
#include <cstdio>
#include <cstring>

#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "toolkit/tray_icon.h"

namespace {

constexpr unsigned tray_message = 0x8064;

class ProbeForm : public TForm {
 public:
  ProbeForm() : state_(ClientArea(), 16, 16, "Waiting for a click on the tray icon") {
    SetCaption("Tray probe");
    SetBounds(600, 300, 360, 120);
    state_.SetFontColor(clRed);
    NOTIFYICONDATA icon;
    icon.hWnd = this;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = tray_message;
    icon.hIcon = ApplicationIcon();
    std::strncpy(icon.szTip, "Quendel tray probe", sizeof icon.szTip - 1);
    Shell_NotifyIcon(NIM_ADD, icon);
  }

  void Dispatch(TMessage& message) override {
    std::printf("message 0x%x lparam 0x%lx\n", message.Msg, static_cast<long>(message.LParam));
    if (message.Msg != tray_message) return;
    if (message.LParam != WM_LBUTTONUP && message.LParam != WM_RBUTTONUP) return;
    state_.SetCaption("The tray icon was clicked");
    Show();
    std::printf("shown\n");
  }

 private:
  TLabel state_;
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Application->Initialize(argc, argv);
  ProbeForm form;
  std::printf("tray: %s\n", TrayIconsInSystemTray() ? "system" : "window");
  Application->Run();
  return 0;
}
