// TComm's monitor: construction and destruction, the renderer pass over the ring, the tray
// icon and the window's operations.
#include "units/console_wnd.h"
#include "units/monitor_text.h"
#include "units/tcomm.h"

namespace {

// The mouse position is ignored: a click opens the window directly instead of popping up the menu
// at that place.
void ShowMonitorCallBack(std::int32_t, std::int32_t, TComm* Comm) {
  if (Comm != nullptr) Comm->mnShowClick();
}

}  // namespace

MonitorLook comm_monitor_look(const TComponent* owner) {
  MonitorLook look;
  look.tray_message = comm_tray_message;
  const auto* form = dynamic_cast<const TForm*>(owner);
  // An absent owner makes the cast give null and so gets the plain text. The prefix takes 16 of
  // the tip's 63 characters, which leaves 47 for the form's caption.
  look.tip = form != nullptr ? "RS232-Monitor - " + form->Caption() : "RS232 Monitor";
  look.use_halt = false;
  return look;
}

// The first lambda stores into Monitor, which is made after port_core_; it may therefore run only
// once construction has passed that member.
TComm::TComm(TComponent* AOwner, std::unique_ptr<SerialDevice> device)
    : port_core_(
          std::move(device), [this](std::uint32_t code) { PutMonitorBuffer(code); },
          [](int error, bool) { ShowSysError(error); }),
      Monitor(AOwner, comm_monitor_look(AOwner), [this] { CommMonitor(); }) {
  Monitor.RouteTrayClicks(ShowMonitorCallBack, this);
}

// Closing here, before the members go, matters: Monitor is destroyed before port_core_, and the
// close code still has to be stored in it.
TComm::~TComm() { MyDestroy(); }

void TComm::MyDestroy() {
  ExitCOM();
  Monitor.TakeApart();
}

void TComm::CommMonitor(TObject*) {
  Monitor.Pass([this](std::uint32_t code) {
    // The stamp is written ahead of the code's own text, and only for codes with the top bit set.
    if (TimeStampEvents && (code & 0x80000000) != 0) WriteNow();
    render_comm_code(code, ComPortNr, Monitor);
  });
}

// The waiting codes are rendered first so that the stamp stands after them. The guard must come
// after that pass: MonitorLock starts at 1, the guard makes it 0, and a pass begun meanwhile makes
// it -1, finds it not free and leaves its codes waiting.
void TComm::TimeStamp() {
  CommMonitor();
  MonitorGuard guard(Monitor.MonitorLock);
  if (TConsoleWnd* window = Monitor.Window()) window->TimeStamp();
}

void TComm::mnShowClick(TObject*) { Monitor.ShowMaximised(); }

void TComm::Show() { Monitor.Show(); }

void TComm::ChangeCaption(const std::string& S) { Monitor.ChangeCaption(S); }

void TComm::NewScreenSize(std::int32_t columns, std::int32_t rows) {
  Monitor.NewScreenSize(columns, rows);
}

std::int32_t TComm::GetTimerInterval() const { return Monitor.TimerInterval(); }

void TComm::SetTimerInterval(std::int32_t ms) { Monitor.SetTimerInterval(ms); }

void TComm::WriteChar(char c) { Monitor.WriteChar(static_cast<std::uint8_t>(c)); }

void TComm::write(const std::string& S) { Monitor.write(S); }

void TComm::write(const char* P) {
  if (P == nullptr) return;
  for (; *P != '\0'; ++P) WriteChar(*P);
}

void TComm::writeln() { Monitor.writeln(); }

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
