#include "comm/kcomm_vcl.h"

#include "toolkit/timer.h"
#include "units/console_menus.h"
#include "units/console_wnd.h"
#include "units/monitor_guard.h"

namespace {

// The port itself as the renderer's output, so that the text goes through its hooks.
class PortText final : public MonitorText {
 public:
  explicit PortText(KComm& port) : port_(port) {}
  void write(const char* text) override { port_.write(text); }
  void writeln() override { port_.writeln(); }

 private:
  KComm& port_;
};

}  // namespace

KCommVCL::KCommVCL(TComponent* owner) : KCommVCL(make_serial_device(), owner) {}

KCommVCL::KCommVCL(std::unique_ptr<SerialDevice> device, TComponent* owner)
    : KComm(std::move(device)) {
  Monitor = new TConsoleWnd(owner);
  Monitor->SetCaption("RS232 Monitor");
  Monitor->SetVisible(false);
  Monitor->NewScreenSize(88, 40);

  TrayIconData.hWnd = Monitor;
  TrayIconData.uID = 0;
  TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON;
  TrayIconData.uCallbackMessage = vcl_tray_message;
  TrayIconData.hIcon = Monitor->Icon();
  Shell_NotifyIcon(NIM_ADD, TrayIconData);

  TrayMenu = new TPopUpMenuClass(Monitor);
  TrayMenu->AddItem("&Show monitor", true)->OnClick = [this](TObject* sender) {
    mnShowClick(sender);
  };

  MonitorLock = 1;
  MonitorTimer = new TTimer(Monitor);
  MonitorTimer->OnTimer = [this](TObject* sender) { CommMonitor(sender); };
  MonitorTimer->Rest();  // until the first code comes into the empty ring
  MonitorTimer->SetInterval(200);

  Monitor->CallBackData = this;
  ConsoleCallBack = ConsolePopup;
}

KCommVCL::~KCommVCL() {
  delete MonitorTimer.data();
  if (Monitor) Shell_NotifyIcon(NIM_DELETE, TrayIconData);
  delete TrayMenu;
  TrayMenu = nullptr;
  delete Monitor.data();
  // The port closes in KComm's destructor; its close code reaches only KComm's empty hook.
}

void KCommVCL::NewScreenSize(std::int32_t columns, std::int32_t rows) {
  if (Monitor) Monitor->NewScreenSize(columns, rows);
}

// The monitor keeps its 200 ms whatever the caller asks.
void KCommVCL::SetTimerInterval(std::int32_t) {}

void KCommVCL::Show() {
  if (Monitor) Monitor->Show();
}

void KCommVCL::write(const char* text) {
  if (!Monitor || text == nullptr) return;
  for (; *text != '\0'; ++text) Monitor->WriteChar(static_cast<std::uint8_t>(*text));
}

void KCommVCL::writeln() { write("\r\n"); }

void KCommVCL::WriteChar(char c) {
  if (Monitor) Monitor->WriteChar(static_cast<std::uint8_t>(c));
}

void KCommVCL::CommMonitor(TObject*) {
  MonitorGuard guard(MonitorLock);
  if (!guard.Free()) return;
  PortText out(*this);
  while (std::uint32_t code = GetMonitorChar()) render_vcl_code(code, ComPortNr, ByteForm, out);
  // The ring was empty at the last take: the timer waits for the next code. A code that
  // another thread stores after that take finds the ring empty and signals a wake, which
  // the GUI thread runs after this rest.
  if (MonitorTimer) MonitorTimer->Rest();
}

void KCommVCL::mnShowClick(TObject*) {
  if (!Monitor) return;
  Monitor->SetVisible(true);
  Monitor->SetWindowState(wsMaximized);
  Monitor->SetFocus();
}

void KCommVCL::ConsolePopup(std::int32_t X, std::int32_t Y, void* data) {
  auto* port = static_cast<KCommVCL*>(data);
  if (port != nullptr && port->TrayMenu != nullptr) port->TrayMenu->Popup()->Popup(X, Y);
}
