// The window side of a serial port's monitor: the console window, its tray icon and menu, and
// the refresh timer with its wake from other threads.
#include "units/serial_monitor.h"

#include <QPointer>
#include <algorithm>
#include <cstring>

#include "toolkit/timer.h"
#include "toolkit/tray_icon.h"
#include "units/console_menus.h"
#include "units/console_wnd.h"

namespace {

constexpr std::size_t tip_length = sizeof NOTIFYICONDATA::szTip - 1;  // 63 and a NUL

// The text's first 63 characters and a NUL over the start of the tip; what stood behind
// stays in the buffer.
void copy_tip(char (&tip)[sizeof NOTIFYICONDATA::szTip], const std::string& text) {
  std::size_t length = std::min(text.size(), tip_length);
  std::memcpy(tip, text.data(), length);
  tip[length] = '\0';
}

}  // namespace

// The QPointers turn null by themselves when their object is deleted, so the methods test them
// before use. wake is made from timer, and members are made in the order they are declared: timer
// has to stand before it.
struct MonitorWindow::Parts {
  QPointer<TConsoleWnd> window;  // its owner may free it first
  NOTIFYICONDATA tray_icon;
  TPopUpMenuClass* menu = nullptr;
  QPointer<TTimer> timer;  // owned by the window
  TimerWake wake{timer};
};

// The window comes first because the icon, the menu and the timer all refer to it. on_tick is kept
// in the timer's handler, so whatever it captures must outlive the timer, which TakeApart deletes.
MonitorWindow::MonitorWindow(TComponent* owner, const MonitorLook& look,
                             std::function<void()> on_tick)
    : parts_(std::make_unique<Parts>()) {
  TConsoleWnd* window = new TConsoleWnd(owner);
  parts_->window = window;
  window->SetCaption("RS232 Monitor");
  window->SetVisible(false);
  window->NewScreenSize(88, 40);
  window->UseHalt = look.use_halt;

  NOTIFYICONDATA& icon = parts_->tray_icon;
  icon.hWnd = window;
  icon.uID = 0;
  // The flags stay in the stored icon data and serve ChangeCaption's NIM_MODIFY too: an icon made
  // without a tip goes on without NIF_TIP.
  icon.uFlags = NIF_MESSAGE | NIF_ICON | (look.tip.empty() ? 0 : NIF_TIP);
  icon.uCallbackMessage = look.tray_message;
  icon.hIcon = window->Icon();
  copy_tip(icon.szTip, look.tip);
  Shell_NotifyIcon(NIM_ADD, icon);

  parts_->menu = new TPopUpMenuClass(window);
  parts_->menu->AddItem("&Show monitor", true)->OnClick = [this](TObject*) { ShowMaximised(); };

  parts_->timer = new TTimer(window);
  parts_->timer->OnTimer = [tick = std::move(on_tick)](TObject*) { tick(); };
  parts_->timer->Rest();  // until the first code comes into the empty ring
  parts_->timer->SetInterval(200);
}

// TakeApart may have run already, as it has after TComm::MyDestroy; the pointers it cleared make
// the second run skip the icon, the timer and the menu. If the owner freed the window first, the
// pointer is null and the delete does nothing.
MonitorWindow::~MonitorWindow() {
  TakeApart();
  delete parts_->window.data();
}

void MonitorWindow::Wake() { parts_->wake.Wake(); }

void MonitorWindow::Rest() {
  if (parts_->timer) parts_->timer->Rest();
}

// The timer goes first, so that no tick starts a renderer pass while the rest is taken down.
void MonitorWindow::TakeApart() {
  delete parts_->timer.data();
  parts_->timer = nullptr;
  // A menu that is still there also tells that the icon has not been removed, so NIM_DELETE is
  // sent once however often this runs.
  if (parts_->window && parts_->menu != nullptr) Shell_NotifyIcon(NIM_DELETE, parts_->tray_icon);
  delete parts_->menu;
  parts_->menu = nullptr;
  if (parts_->window) parts_->window->MyDestroy();
}

// Null once the window has been freed, so callers test the result and ask again rather than keep
// it.
TConsoleWnd* MonitorWindow::Window() const { return parts_->window.data(); }

TTimer* MonitorWindow::Timer() const { return parts_->timer.data(); }

const NOTIFYICONDATA& MonitorWindow::TrayIcon() const { return parts_->tray_icon; }

TPopUpMenuClass* MonitorWindow::Menu() const { return parts_->menu; }

void MonitorWindow::RouteTrayClicks(TConsoleCallBack console_callback, void* data) {
  if (parts_->window) parts_->window->CallBackData = data;
  // Set even when this window is gone, since the variable is shared by all windows.
  ConsoleCallBack = console_callback;
}

void MonitorWindow::RouteTrayClicks(TCommCallBack comm_callback, TComm* comm) {
  if (parts_->window) parts_->window->CallBackComm = comm;
  CommCallBack = comm_callback;
}

void MonitorWindow::ShowMaximised() {
  TConsoleWnd* window = Window();
  if (window == nullptr) return;
  // A hidden window cannot take the focus, so it is made visible before SetFocus.
  window->SetVisible(true);
  window->SetWindowState(wsMaximized);
  window->SetFocus();
}

void MonitorWindow::Show() {
  if (parts_->window) parts_->window->Show();
}

void MonitorWindow::PopUpMenu(std::int32_t X, std::int32_t Y) {
  if (parts_->menu != nullptr) parts_->menu->Popup()->Popup(X, Y);
}

void MonitorWindow::ChangeCaption(const std::string& caption) {
  if (!parts_->window) return;
  parts_->window->SetCaption(caption);
  // The tip is changed in the stored icon data first, because NIM_MODIFY hands over that
  // structure.
  copy_tip(parts_->tray_icon.szTip, caption);
  Shell_NotifyIcon(NIM_MODIFY, parts_->tray_icon);
}

void MonitorWindow::NewScreenSize(std::int32_t columns, std::int32_t rows) {
  if (parts_->window) parts_->window->NewScreenSize(columns, rows);
}

std::int32_t MonitorWindow::TimerInterval() const {
  if (!parts_->timer || !parts_->timer->Enabled()) return 0;
  return parts_->timer->Interval();
}

// After SetTimerInterval(0), a call with 500 stores the interval but enables nothing, and
// TimerInterval still gives 0.
void MonitorWindow::SetTimerInterval(std::int32_t ms) {
  if (!parts_->timer) return;
  if (ms <= 0) {
    parts_->timer->SetEnabled(false);
  } else {
    parts_->timer->SetInterval(ms);
  }
}

void MonitorWindow::write(const char* text) {
  if (parts_->window) parts_->window->write(text);
}

// No override: MonitorText knows the C string form alone, so render_comm_code does not come
// through here.
void MonitorWindow::write(const std::string& text) {
  if (parts_->window) parts_->window->write(text);
}

void MonitorWindow::writeln() {
  if (parts_->window) parts_->window->writeln();
}

void MonitorWindow::WriteChar(std::uint8_t c) {
  if (parts_->window) parts_->window->WriteChar(c);
}
