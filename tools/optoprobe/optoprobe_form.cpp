/*
 * Drives a serial port from a small window: one button opens and closes it, another sends the
 * typed telegram, and a timer collects what has arrived. CommPort is created in FormCreate and
 * released in FormClose, and the handlers for buttons and timer test it first because they may run
 * without a port. Traffic is shown in the port's own monitor window, to which this form adds time
 * stamps and CTS changes.
 */
#include "tools/optoprobe/optoprobe_form.h"

#include "platform/serial_codes.h"
#include "protocol/cs_telegram.h"
#include "toolkit/date_time.h"
#include "tools/optoprobe/init_telegram.h"
#include "units/tcomm.h"

namespace {

constexpr char open_caption[] = "Verbinden";
constexpr char stop_caption[] = "Stoppen";

// This program's time stamps in the port's monitor: minutes, seconds and milliseconds each
// behind the time separator, on every WriteNow.
constexpr TimeStampStyle optoprobe_time_stamps{" nn:ss:zzz", true};

// The ports offered. The serial port unit takes port numbers 1 to 8, so the list ends
// with COM8.
std::vector<std::string> port_names() {
  std::vector<std::string> names;
  for (int number = 1; number <= 8; ++number) names.push_back("COM" + std::to_string(number));
  return names;
}

}  // namespace

TfrmOptoprobe* frmOptoprobe = nullptr;

TfrmOptoprobe::TfrmOptoprobe(TComponent* owner, DeviceMaker make_device)
    : TForm(owner), MakeDevice(std::move(make_device)) {
  SetCaption("Initialisierung des opt. Interfaces testen");
  SetBounds(757, 864, 448, 206);
  SetFormFont("MS Sans Serif", -11);
  SetColor(clBtnFace);

  QWidget* client = ClientArea();
  cbDevice = new TComboBox(client, 296, 36, 121, port_names(), 22);
  cbDevice->SetItemIndex(0);
  Label1 = new TLabel(client, 24, 40, "Schnittstelle f\xc3\xbcr optisches Interface");
  btnOpen = new TButton(client, 296, 80, 121, 25, open_caption);
  btnOpen->OnClick = [this](TObject* sender) { btnOpenClick(sender); };
  btnSend = new TButton(client, 296, 128, 121, 25, "Initialisierung senden");
  btnSend->OnClick = [this](TObject* sender) { btnSendClick(sender); };
  edInit = new TEdit(client, 24, 130, 257, 21);
  edInit->SetText("$0d $00 $0d $01 $00 $0b $00 $00 $00 $00");
  QWidget::setTabOrder(cbDevice, btnOpen);
  QWidget::setTabOrder(btnOpen, btnSend);
  QWidget::setTabOrder(btnSend, edInit);

  Timer1 = new TTimer(this);
  // Received bytes are fetched once a second, so a stamp tells when a batch was collected, not
  // when each byte arrived.
  Timer1->SetInterval(1000);
  Timer1->OnTimer = [this](TObject* sender) { Timer1Timer(sender); };

  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
  // Called last because it disables btnSend, which must exist by then.
  FormCreate(this);
}

// Defined here, where TComm is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
TfrmOptoprobe::~TfrmOptoprobe() = default;

void TfrmOptoprobe::FormCreate(TObject*) {
  btnSend->SetEnabled(false);
  HideError = true;
  CommPort = std::make_unique<TComm>(this, MakeDevice());
  CommPort->TimeStampEvents = true;
  CommPort->TimeStamps = optoprobe_time_stamps;
  CommPort->SetDTR(false);
  CommPort->SetRTS(true);
  CommPort->SetParity(cs_line_parity);
  CommPort->SetStopBits(cs_line_stop_bits);
  CommPort->SetBaudrate(cs_line_baudrate);
  CommPort->SetRtsFlowControl(false);
  CommPort->NewScreenSize(120, 2000);
  CommPort->SetTimerInterval(10);
  CommPort->write("' ': sent hex. byte");
  CommPort->writeln();
  CommPort->write("'.': received hex. byte");
  CommPort->writeln();
}

void TfrmOptoprobe::btnOpenClick(TObject*) {
  if (!CommPort) return;
  // The button's caption doubles as the state: anything but open_caption means connected, so this
  // click disconnects.
  if (btnOpen->Caption() != open_caption) {
    CommPort->ExitCOM();
    btnOpen->SetCaption(open_caption);
  } else {
    // List positions start at 0 and port numbers at 1: the first entry, COM1, has index 0.
    CommPort->SetComPortNr(cbDevice->ItemIndex() + 1);
    // A port that opened but took no settings is closed again inside InitCOM, which still
    // reports success: only an open port counts as connected.
    if (CommPort->InitCOM() && CommPort->COM_INITIALISIERT()) {
      btnOpen->SetCaption(stop_caption);
      CommPort->mnShowClick();
    }
  }
  btnSend->SetEnabled(CommPort->COM_INITIALISIERT());
  // Takes the present level as the starting point, so that CheckCTS reports only changes after
  // connecting.
  if (CommPort->COM_INITIALISIERT()) LastCTS = CommPort->CTS();
}

void TfrmOptoprobe::btnSendClick(TObject*) {
  if (!CommPort || !CommPort->COM_INITIALISIERT()) return;
  // Converted before anything is written: text that is no number raises here, leaving neither a
  // time stamp nor a partial telegram.
  const std::string telegram = init_telegram_from_text(edInit->Text());
  CommPort->WriteTime(Now());
  CommPort->WriteStringToCOM(telegram);
}

void TfrmOptoprobe::Timer1Timer(TObject*) {
  if (!CommPort || !CommPort->COM_INITIALISIERT()) return;
  CheckCTS();
  // This read already takes the first byte. A tick that finds nothing ends here, so idle seconds
  // add no stamps to the monitor.
  if (CommPort->ReadFromCOM() == read_nothing_waiting) return;
  CommPort->WriteTime(Now());
  do {
    // CTS is checked before each further read, which places a change between the bytes around it.
    // The loop runs until the line has nothing waiting.
    CheckCTS();
  } while (CommPort->ReadFromCOM() != read_nothing_waiting);
}

void TfrmOptoprobe::CheckCTS() {
  if (CommPort->CTS() == LastCTS) return;
  CommPort->write("<cts ");
  // Flipping the stored level, rather than reading the line again, keeps the reported values
  // strictly alternating.
  LastCTS = !LastCTS;
  CommPort->write(LastCTS ? "true>" : "false>");
}

void TfrmOptoprobe::FormClose(TObject*, TCloseAction&) {
  if (!CommPort) return;
  CommPort->ExitCOM();
  // Leaves the pointer empty, so a later timer tick, click or second close returns at its first
  // test.
  CommPort.reset();
}
