#include "comm/kcomm_vcl.h"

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

// A CAN driver's monitor: an icon without a tip, whose click pops up the menu.
MonitorLook vcl_monitor_look() {
  MonitorLook look;
  look.tray_message = vcl_tray_message;
  return look;
}

}  // namespace

KCommVCL::KCommVCL(TComponent* owner) : KCommVCL(make_serial_device(), owner) {}

KCommVCL::KCommVCL(std::unique_ptr<SerialDevice> device, TComponent* owner)
    : KComm(std::move(device)), Monitor(owner, vcl_monitor_look(), [this] { CommMonitor(); }) {
  Monitor.RouteTrayClicks(ConsolePopup, this);
}

// The monitor goes before KComm's destructor closes the port; the close code then reaches
// only KComm's empty hook.
KCommVCL::~KCommVCL() = default;

void KCommVCL::NewScreenSize(std::int32_t columns, std::int32_t rows) {
  Monitor.NewScreenSize(columns, rows);
}

// The monitor keeps its 200 ms whatever the caller asks.
void KCommVCL::SetTimerInterval(std::int32_t) {}

void KCommVCL::Show() { Monitor.Show(); }

void KCommVCL::write(const char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) Monitor.WriteChar(static_cast<std::uint8_t>(*text));
}

void KCommVCL::writeln() { write("\r\n"); }

void KCommVCL::WriteChar(char c) { Monitor.WriteChar(static_cast<std::uint8_t>(c)); }

void KCommVCL::CommMonitor(TObject*) {
  PortText out(*this);
  Monitor.Pass([&](std::uint32_t code) { render_vcl_code(code, ComPortNr, ByteForm, out); });
}

void KCommVCL::mnShowClick(TObject*) { Monitor.ShowMaximised(); }

void KCommVCL::ConsolePopup(std::int32_t X, std::int32_t Y, void* data) {
  auto* port = static_cast<KCommVCL*>(data);
  if (port != nullptr) port->Monitor.PopUpMenu(X, Y);
}
