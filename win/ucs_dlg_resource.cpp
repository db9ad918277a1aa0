// The window's resource: every control at its place, with its text and default. Controls are
// created tab by tab in their tab order, which is the order the keyboard focus walks.
#include <algorithm>

#include "win/ucs_dlg.h"

namespace {

// The bridge's serial ports are numbered 1 to 8 (the serial port unit keeps 0..8, and 0 is
// no port), so the lists offer exactly those.
const std::vector<std::string> bridge_ports = {"COM1", "COM2", "COM3", "COM4",
                                               "COM5", "COM6", "COM7", "COM8"};
// The USBtin simulation link's adapter port takes any number up to 15.
const std::vector<std::string> usbtin_ports = {"",     "COM1", "COM2", "COM3", "COM4",
                                               "COM5", "COM6", "COM7", "COM8", "COM9"};
const std::vector<std::string> device_sides = {"NULL-Modem", "CAN-Server", "can232/USBtin",
                                               "Simulation"};

// The CAN server's address until the user types another: the host name a Raspberry Pi
// announces on a home network.
const char* const default_can_server = "raspberrypi";

// A check box at least as wide as its caption needs: the stand-in font may be wider than the
// one the widths were made for, and a cut caption hides what the box does.
TCheckBox* fitted(TCheckBox* box) {
  box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
  return box;
}

// A label ends a few pixels before the control beside it on its row: a caption that needs more
// room in the font in use breaks into lines there instead of running under that control.
void ends_before(TLabel* label, const QWidget* beside) {
  constexpr int gap = 4;
  label->SetMaxWidth(beside->x() - label->Left() - gap);
}

}  // namespace

void TForm1::CreateFromResource() {
  SetCaption("Quendel");
  resize(438, 250);
  SetFormFont("MS Sans Serif", -11);
  pcMain = new TPageControl(this);

  tsStart = new TTabSheet(pcMain, "Start");
  lbComm = new TLabel(tsStart, 16, 32, "ComfortSoft");
  cbComm = new TComboBox(tsStart, 128, 28, 121, bridge_ports);
  cbComm->SetItemIndex(3);
  lbDevice = new TLabel(tsStart, 16, 72, "Verbindung");
  cbDevice = new TComboBox(tsStart, 128, 68, 121, device_sides);
  lbRaspi = new TLabel(tsStart, 16, 100, "IP-Adresse Raspi");
  edRaspi = new TEdit(tsStart, 128, 96, 121);
  edRaspi->SetText(default_can_server);
  lbSecondCom = new TLabel(tsStart, 16, 128, "2. Schnittstelle");
  cbSecondCom = new TComboBox(tsStart, 128, 124, 121, bridge_ports);
  cbSecondCom->SetItemIndex(4);
  btnStart = new TButton(tsStart, 280, 107, 75, 25, "Start");
  cbxBinaryProtocol = fitted(new TCheckBox(tsStart, 16, 150, 124, "binäres Protokoll"));
  cbxBinaryProtocol->SetCaptionOnLeft(true);
  lbExplanation = new TLabel(tsStart, 16, 168);
  lbExplanation->SetFontColor(clRed);

  tsFilter = new TTabSheet(pcMain, "Filter");
  cbxUseElsterTable = fitted(new TCheckBox(tsFilter, 8, 16, 145, "Elster-Tabelle"));
  cbxUseElsterTable->SetChecked(true);
  cbxCS_Telegram = fitted(new TCheckBox(tsFilter, 8, 36, 145, "CS Sendetelegramm"));
  cbxRecvCS = fitted(new TCheckBox(tsFilter, 8, 56, 145, "CS Empfangstelegramm"));
  cbxCanTelegram = fitted(new TCheckBox(tsFilter, 8, 76, 145, "CAN Sendetelegramm"));
  cbxRecvTelegram = fitted(new TCheckBox(tsFilter, 8, 96, 145, "CAN Empfangstelegramm"));
  cbxNotChange =
      fitted(new TCheckBox(tsFilter, 8, 116, 241, "WP Daten können nicht verändert werden"));
  cbxNotChange->SetChecked(true);
  cbxLog = fitted(new TCheckBox(tsFilter, 8, 152, 113, "Loggen in Datei"));
  edLog = new TEdit(tsFilter, 128, 152, 233);
  edLog->SetText("cs_log.txt");
  btnFileOpen = new TButton(tsFilter, 368, 155, 14, 14, "...");

  tsScan = new TTabSheet(pcMain, "Scan-Tabelle");
  lbScanFile = new TLabel(tsScan, 16, 28, "Scan-Tabelle");
  edScanFile = new TEdit(tsScan, 128, 26, 233);
  edScanFile->SetText("..\\scan_data.inc");
  btnLoadScan = new TButton(tsScan, 368, 30, 14, 14, "...");
  btnLoad = new TButton(tsScan, 262, 107, 99, 25, "Tabelle laden");
  btnSave = new TButton(tsScan, 16, 107, 99, 25, "Tabelle speichern");

  tsExtras = new TTabSheet(pcMain, "Extras");
  lbTimeout = new TLabel(tsExtras, 16, 20, "Socket Timeout [ms]");
  edTimeout = new TEdit(tsExtras, 230, 16, 121);
  edTimeout->SetText("2000");
  lbVersion = new TLabel(tsExtras, 16, 52, "Use this version (insted of the real version) ");
  edVersion = new TEdit(tsExtras, 230, 48, 121);
  lbUSBtin = new TLabel(tsExtras, 16, 112, "USBtin simulation");
  cbxUSBtin = new TComboBox(tsExtras, 232, 108, 121, usbtin_ports);
  cbxUSBtin->SetItemIndex(-1);
  edSend = new TEdit(tsExtras, 104, 136, 247);
  edSend->SetText("500.0808.00bc");
  btnSend = new TButton(tsExtras, 16, 133, 75, 25, "USBtin send");

  OpenDialog = new TOpenDialog(this);

  ends_before(lbComm, cbComm);
  ends_before(lbDevice, cbDevice);
  ends_before(lbRaspi, edRaspi);
  ends_before(lbSecondCom, cbSecondCom);
  ends_before(lbScanFile, edScanFile);
  ends_before(lbTimeout, edTimeout);
  ends_before(lbVersion, edVersion);
  ends_before(lbUSBtin, cbxUSBtin);
  // The explanation keeps as far from the window's right edge as from its left.
  lbExplanation->SetMaxWidth(Width() - 2 * lbExplanation->Left());
}

void TForm1::ConnectEvents() {
  OnShow = [this](TObject* sender) { FormShow(sender); };
  OnCloseQuery = [this](TObject* sender, bool& can_close) { FormCloseQuery(sender, can_close); };
  cbDevice->OnChange = [this](TObject* sender) { cbDeviceChange(sender); };
  btnStart->OnClick = [this](TObject* sender) { btnStartClick(sender); };
  cbxUseElsterTable->OnClick = [this](TObject* sender) { cbxUseElsterTableClick(sender); };
  cbxCS_Telegram->OnClick = [this](TObject* sender) { cbxCS_TelegramClick(sender); };
  cbxRecvCS->OnClick = [this](TObject* sender) { cbxRecvCSClick(sender); };
  cbxCanTelegram->OnClick = [this](TObject* sender) { cbxCanTelegramClick(sender); };
  cbxRecvTelegram->OnClick = [this](TObject* sender) { cbxRecvTelegramClick(sender); };
  cbxNotChange->OnClick = [this](TObject* sender) { cbxNotChangeClick(sender); };
  cbxLog->OnClick = [this](TObject* sender) { cbxLogClick(sender); };
  btnFileOpen->OnClick = [this](TObject* sender) { btnFileOpenClick(sender); };
  btnLoadScan->OnClick = [this](TObject* sender) { btnLoadScanClick(sender); };
  btnLoad->OnClick = [this](TObject* sender) { btnLoadClick(sender); };
  btnSave->OnClick = [this](TObject* sender) { btnSaveClick(sender); };
  btnSend->OnClick = [this](TObject* sender) { btnSendClick(sender); };
}
