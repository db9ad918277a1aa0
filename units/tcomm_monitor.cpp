// TComm's monitor: construction and destruction, the renderer pass over the ring, the tray
// icon and the window's operations.
#include <algorithm>
#include <cstring>

#include "toolkit/timer.h"
#include "units/console_menus.h"
#include "units/console_wnd.h"
#include "units/monitor_guard.h"
#include "units/monitor_text.h"
#include "units/tcomm.h"

namespace {

constexpr std::size_t tip_length = sizeof NOTIFYICONDATA::szTip - 1;  // 63 and a NUL

// The monitor window as the renderer's output.
class ScreenText final : public MonitorText {
 public:
  explicit ScreenText(TConsoleWnd& screen) : screen_(screen) {}
  void write(const char* text) override { screen_.write(text); }
  void writeln() override { screen_.writeln(); }

 private:
  TConsoleWnd& screen_;
};

// The text's first 63 characters and a NUL over the start of the tip; what stood behind
// stays in the buffer.
void copy_tip(char (&tip)[sizeof NOTIFYICONDATA::szTip], const std::string& text) {
  std::size_t length = std::min(text.size(), tip_length);
  std::memcpy(tip, text.data(), length);
  tip[length] = '\0';
}

void ShowMonitorCallBack(std::int32_t, std::int32_t, TComm* Comm) {
  if (Comm != nullptr) Comm->mnShowClick();
}

// The tip of a monitor's icon: the owner form's caption after "RS232-Monitor - ", or the
// window's caption when the owner is no form.
std::string comm_tray_tip(const TComponent* owner) {
  if (const auto* form = dynamic_cast<const TForm*>(owner)) {
    return "RS232-Monitor - " + form->Caption();
  }
  return "RS232 Monitor";
}

}  // namespace

TComm::TComm(TComponent* AOwner, std::unique_ptr<SerialDevice> device) : Port(std::move(device)) {
  Monitor = new TConsoleWnd(AOwner);
  Monitor->SetCaption("RS232 Monitor");
  Monitor->SetVisible(false);
  Monitor->NewScreenSize(88, 40);
  Monitor->UseHalt = false;

  TrayIconData.hWnd = Monitor;
  TrayIconData.uID = 0;
  TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  TrayIconData.uCallbackMessage = comm_tray_message;
  TrayIconData.hIcon = Monitor->Icon().isNull() ? ApplicationIcon() : Monitor->Icon();
  copy_tip(TrayIconData.szTip, comm_tray_tip(AOwner));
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

  Monitor->CallBackComm = this;
  CommCallBack = ShowMonitorCallBack;
}

TComm::~TComm() {
  MyDestroy();
  delete Monitor.data();
}

void TComm::MyDestroy() {
  ExitCOM();
  delete MonitorTimer.data();
  MonitorTimer = nullptr;
  if (Monitor) Shell_NotifyIcon(NIM_DELETE, TrayIconData);
  delete TrayMenu;
  TrayMenu = nullptr;
  if (Monitor) Monitor->MyDestroy();
}

void TComm::CommMonitor(TObject*) {
  MonitorGuard guard(MonitorLock);
  if (!guard.Free() || !Monitor) return;
  ScreenText out(*Monitor);
  while (std::uint32_t code = GetMonitorChar()) {
    if (TimeStampEvents && (code & 0x80000000) != 0) WriteNow();
    render_comm_code(code, ComPortNr, out);
  }
  // Nothing left to show: the timer waits for the next code.
  if (MonitorTimer) MonitorTimer->Rest();
}

void TComm::TimeStamp() {
  CommMonitor();
  MonitorGuard guard(MonitorLock);
  if (Monitor) Monitor->TimeStamp();
}

void TComm::mnShowClick(TObject*) {
  if (!Monitor) return;
  Monitor->SetVisible(true);
  Monitor->SetWindowState(wsMaximized);
  Monitor->SetFocus();
}

void TComm::Show() {
  if (Monitor) Monitor->Show();
}

void TComm::ChangeCaption(const std::string& S) {
  if (!Monitor) return;
  Monitor->SetCaption(S);
  copy_tip(TrayIconData.szTip, S);
  Shell_NotifyIcon(NIM_MODIFY, TrayIconData);
}

void TComm::NewScreenSize(std::int32_t columns, std::int32_t rows) {
  if (Monitor) Monitor->NewScreenSize(columns, rows);
}

std::int32_t TComm::GetTimerInterval() const {
  if (!MonitorTimer || !MonitorTimer->Enabled()) return 0;
  return MonitorTimer->Interval();
}

void TComm::SetTimerInterval(std::int32_t ms) {
  if (!MonitorTimer) return;
  if (ms <= 0) {
    MonitorTimer->SetEnabled(false);
  } else {
    MonitorTimer->SetInterval(ms);
  }
}

void TComm::WriteChar(char c) {
  if (Monitor) Monitor->WriteChar(static_cast<std::uint8_t>(c));
}

void TComm::write(const std::string& S) {
  if (Monitor) Monitor->write(S);
}

void TComm::write(const char* P) {
  if (P == nullptr) return;
  for (; *P != '\0'; ++P) WriteChar(*P);
}

void TComm::writeln() {
  if (Monitor) Monitor->writeln();
}

void TComm::writeln(const char* P) {
  write(P);
  writeln();
}

void TComm::mnConfigClick(TObject*) {
  std::int32_t old_number = ComPortNr;
  if (!ParameterDialog()) return;
  if (ComPortNr == 0) {
    ExitCOM();
  } else if (ComPortNr != old_number) {
    InitCOM();
  } else {
    SetComParameters();
  }
}

void TComm::FormKeyPress(TObject*, char&) {}
