/*
 * Turns the window's controls into a device side, ports, a timeout and filter flags, and drives a
 * bridge run with them. FormCreate sets the starting state, and cbDeviceChange keeps device_side
 * and the visible controls in step with the chosen connection. btnStartClick opens the device
 * side, applies the version, opens the ComfortSoft port and then stays inside Execute until the
 * loop ends. Click handlers still run during that time, so they share stop_flag and the filter
 * fields with a loop that is on the stack.
 */
#include "win/ucs_dlg.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "bridge/bridge_loop.h"
#include "bridge/device_code.h"
#include "bridge/device_side.h"
#include "bridge/telegram_log.h"
#include "protocol/cs_telegram.h"
#include "protocol/number_parse.h"
#include "protocol/scan_table.h"
#include "toolkit/application.h"
#include "toolkit/exceptions.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int default_socket_timeout_ms = 500;
constexpr int shortest_socket_timeout_ms = 10;
constexpr int longest_socket_timeout_ms = 2000;

const char* explanation_of(DeviceSide side) {
  switch (side) {
    case dsNullModem:
      return "opt. interface <= COMx => Quendel <= COMx => com2com <= COMx => Com'Soft";
    case dsCanServer:
      return "CAN-Server <= TCP/IP => Quendel <= COMx => com2com <= COMx => Com'Soft";
    case dsCan232:
      return "CAN232 <= TCP/IP => Quendel <= COMx => com2com <= COMx => Com'Soft";
    case dsSimulation:
      return "Quendel <= COMx => com2com <= COMx => Com'Soft";
  }
  return "";
}

// "id.index.value" in hexadecimal, the value possibly empty; false when a dot is missing.
bool parse_send_text(const std::string& text, std::uint32_t& id, std::uint32_t& index,
                     std::uint32_t& value) {
  const char* cursor = text.c_str();
  id = parse_hex(cursor);
  // At the end of the text this reads the terminating zero and returns at once, so the advanced
  // cursor is not read again.
  if (*cursor++ != '.') return false;
  index = parse_hex(cursor);
  if (*cursor++ != '.') return false;
  value = parse_hex(cursor);
  return true;
}

}  // namespace

int socket_timeout_of(const std::string& text) {
  const char* cursor = text.c_str();
  while (*cursor == ' ') ++cursor;
  std::int64_t number = 0;
  std::int64_t timeout = default_socket_timeout_ms;
  if (parse_int64(cursor, number)) {
    while (*cursor >= 1 && *cursor <= 32) ++cursor;
    // Anything left after the number keeps the default: "750 ms" gives 500, while "750 " gives
    // 750.
    if (*cursor == '\0') timeout = number;
  }
  // Clamped as 64 bits before the cast to int: "5" gives 10 and "9999" gives 2000.
  if (timeout < shortest_socket_timeout_ms) return shortest_socket_timeout_ms;
  if (timeout > longest_socket_timeout_ms) return longest_socket_timeout_ms;
  return static_cast<int>(timeout);
}

std::string next_free_scan_file(const std::string& folder) {
  char name[32];
  for (int number = 1;; ++number) {
    std::snprintf(name, sizeof name, "scan_data_%d.inc", number);
    const std::string path = folder + name;
    std::error_code error;
    if (!std::filesystem::exists(file_path_for(path.c_str()), error)) return path;
  }
}

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  // The controls must exist before ConnectEvents hooks handlers to them and FormCreate reads them.
  CreateFromResource();
  ConnectEvents();
  FormCreate(this);
}

TForm1::~TForm1() { FormDestroy(this); }

void TForm1::FormCreate(TObject*) {
  cbDevice->SetItemIndex(dsSimulation);
  pcMain->SetActivePage(tsStart);
  edLog->SetText(program_folder() + "cs_log.txt");

  // The Raspi and second port controls share one row, since no device side shows both. With tops
  // of 68 and 28 the step is 40, which puts both fields at 108 and the check box at 146.
  const int row_step = cbDevice->Top() - cbComm->Top();
  lbRaspi->move(lbRaspi->Left(), lbDevice->Top() + row_step);
  lbSecondCom->move(lbSecondCom->Left(), lbDevice->Top() + row_step);
  edRaspi->move(edRaspi->Left(), cbDevice->Top() + row_step);
  cbSecondCom->move(cbSecondCom->Left(), cbDevice->Top() + row_step);
  cbxBinaryProtocol->move(cbxBinaryProtocol->Left(), cbDevice->Top() + 2 * row_step - 2);

  // Called directly so that device_side and the visible controls match the selection before the
  // window is first used.
  cbDeviceChange(this);
  create_comfortsoft_port();

  // The flags start from the check boxes' defaults; after this the click handlers keep each pair
  // equal.
  UseElsterTable = cbxUseElsterTable->Checked();
  CS_Telegram = cbxCS_Telegram->Checked();
  CanTelegram = cbxCanTelegram->Checked();
  RecvTelegram = cbxRecvTelegram->Checked();
  RecvCS = cbxRecvCS->Checked();
  NotChange = cbxNotChange->Checked();
}

void TForm1::FormShow(TObject*) { btnStart->setFocus(); }

// cbComm is disabled for the length of a run, so the window refuses to close while Execute is
// still using this form.
void TForm1::FormCloseQuery(TObject*, bool& CanClose) { CanClose = cbComm->Enabled(); }

void TForm1::FormDestroy(TObject*) { destroy_bridge_objects(); }

void TForm1::cbDeviceChange(TObject*) {
  const int index = cbDevice->ItemIndex();
  // The list position is the DeviceSide value, so the entries must stay in the enum's order. With
  // nothing selected the index is -1 and the previous side stays.
  if (index >= dsNullModem && index <= dsSimulation) device_side = static_cast<DeviceSide>(index);
  const bool can_server = device_side == dsCanServer;
  const bool second_port_side = device_side == dsNullModem || device_side == dsCan232;
  lbRaspi->SetVisible(can_server);
  edRaspi->SetVisible(can_server);
  cbxBinaryProtocol->SetVisible(can_server);
  lbSecondCom->SetVisible(second_port_side);
  cbSecondCom->SetVisible(second_port_side);
  if (device_side == dsNullModem) lbSecondCom->SetCaption("2. Schnittstelle");
  if (device_side == dsCan232) lbSecondCom->SetCaption("can232");

  pcMain->setTabVisible(pcMain->indexOf(tsScan), device_side == dsSimulation);

  lbExplanation->SetFontColor(clRed);
  lbExplanation->SetCaption(explanation_of(device_side));
}

void TForm1::EnableSettings(bool enable) {
  cbComm->SetEnabled(enable);
  cbDevice->SetEnabled(enable);
  edRaspi->SetEnabled(enable);
  cbSecondCom->SetEnabled(enable);
  btnFileOpen->SetEnabled(enable);
  edLog->SetEnabled(enable);
  cbxBinaryProtocol->SetEnabled(enable);
}

bool TForm1::ApplyVersion() { return set_kennwort(edVersion->Text().c_str()); }

bool TForm1::OpenDevice() {
  const DeviceSide side = static_cast<DeviceSide>(cbDevice->ItemIndex());
  int timeout = default_socket_timeout_ms;
  if (side == dsCanServer) {
    timeout = socket_timeout_of(edTimeout->Text());
    // Shows the user the timeout really used, after the default and the limits were applied.
    edTimeout->SetText(std::to_string(timeout));
  }
  try {
    // List positions count from 0 and ports from 1, so the first entry, COM1, is passed as 1.
    if (!open_device_side(side, cbSecondCom->ItemIndex() + 1, timeout, edRaspi->Text().c_str(),
                          cbxBinaryProtocol->Checked())) {
      return false;
    }
    // The USBtin simulation link plays an adapter on the chosen port for this run.
    const int usbtin_port = cbxUSBtin->ItemIndex();
    // The list begins with an empty entry, so position equals port number; 0 and -1 both mean no
    // link.
    if (usbtin_port > 0) open_usbtin_link(usbtin_port);
    return true;
  } catch (const Exception& error) {
    // A failure to open is shown here and becomes false, so btnStartClick cleans up the same way
    // for both kinds of failure.
    Application->ShowException(error);
    return false;
  }
}

void TForm1::CloseDevice() { close_device_side(); }

void TForm1::btnStartClick(TObject*) {
  // The caption is the running state. This branch is entered by a second click while the first
  // call is still inside Execute; it only raises stop_flag, and the first call restores the
  // window.
  if (btnStart->Caption() == "Stopp") {
    stop_flag = true;
    return;
  }
  if (!OpenDevice()) {
    CloseDevice();
    return;
  }
  if (device_side != dsNullModem && !ApplyVersion()) {
    CloseDevice();
    return;
  }
  if (!open_cs_port(cbComm->ItemIndex() + 1)) return;

  btnStart->SetCaption("Stopp");
  EnableSettings(false);
  // Opens the log under the name now in edLog, which stays locked until the run is over.
  cbxLogClick(this);
  // The loop holds references to these fields, so a filter clicked during the run takes effect in
  // it.
  Execute(UseElsterTable, RecvTelegram, CanTelegram, NotChange, CS_Telegram, RecvCS);
  btnStart->SetCaption("Start");
  set_log_file(false, "");
  EnableSettings(true);
}

void TForm1::cbxLogClick(TObject*) { set_log_file(cbxLog->Checked(), edLog->Text().c_str()); }

void TForm1::ChooseFileInto(TEdit* field) {
  OpenDialog->FileName = field->Text();
  // Cancelling the dialog leaves the field as it was.
  if (OpenDialog->Execute()) field->SetText(OpenDialog->FileName);
}

void TForm1::btnFileOpenClick(TObject*) { ChooseFileInto(edLog); }

void TForm1::btnLoadScanClick(TObject*) { ChooseFileInto(edScanFile); }

void TForm1::btnLoadClick(TObject*) {
  if (load_scan_table_verbose(edScanFile->Text().c_str())) ApplyVersion();
}

void TForm1::btnSaveClick(TObject*) {
  const std::string name = next_free_scan_file(program_folder());
  if (save_scan_table(name.c_str())) {
    std::printf("Tabelle in \"%s\" gespeichert\n", name.c_str());
  } else {
    std::printf("Tabelle nicht gespeichert\n");
  }
}

void TForm1::cbxUseElsterTableClick(TObject*) { UseElsterTable = cbxUseElsterTable->Checked(); }

void TForm1::cbxCS_TelegramClick(TObject*) { CS_Telegram = cbxCS_Telegram->Checked(); }

void TForm1::cbxRecvCSClick(TObject*) { RecvCS = cbxRecvCS->Checked(); }

void TForm1::cbxCanTelegramClick(TObject*) { CanTelegram = cbxCanTelegram->Checked(); }

void TForm1::cbxRecvTelegramClick(TObject*) { RecvTelegram = cbxRecvTelegram->Checked(); }

void TForm1::cbxNotChangeClick(TObject*) { NotChange = cbxNotChange->Checked(); }

void TForm1::btnSendClick(TObject*) {
  std::uint32_t id = 0;
  std::uint32_t index = 0;
  std::uint32_t value = 0;
  // Text without both dots sends nothing. "500.0808.00bc" yields id 0x500, index 0x0808 and value
  // 0x00bc; the casts below keep the low 16 bits of each.
  if (!parse_send_text(edSend->Text(), id, index, value)) return;
  KCanFrame frame;
  frame.InitElsterRead(static_cast<std::uint16_t>(id), comfortsoft_id,
                       static_cast<std::uint16_t>(index));
  frame.SetElsterValue(static_cast<std::uint16_t>(value));
  // Sets the low four bits of the first byte to 2 and keeps the high four, so 0x31 would become
  // 0x32. It must follow InitElsterRead, which builds the frame.
  frame.data[0] = static_cast<std::uint8_t>((frame.data[0] & 0xF0) | 2);
  usbtin_send(frame);
}
