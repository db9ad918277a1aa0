#pragma once

#include <string>

#include "platform/file_access.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/forms.h"

// The main window of Quendel: the settings of a bridge run, the output filters, the log file
// and the scan-table commands. Its Start button runs the bridge loop on the GUI thread until
// the same button, captioned "Stopp", ends it.
class TForm1 : public TForm {
 public:
  // Builds the window from its resource, then runs FormCreate as the form's creation does.
  explicit TForm1(TComponent* Owner);
  // Runs FormDestroy first, while the whole form still exists.
  ~TForm1() override;

  TPageControl* pcMain;
  TTabSheet* tsStart;
  TLabel* lbComm;
  TComboBox* cbComm;
  TComboBox* cbDevice;
  TLabel* lbDevice;
  TLabel* lbRaspi;
  TLabel* lbSecondCom;
  TEdit* edRaspi;
  TComboBox* cbSecondCom;
  TButton* btnStart;
  TTabSheet* tsFilter;
  TCheckBox* cbxUseElsterTable;
  TCheckBox* cbxCS_Telegram;
  TCheckBox* cbxCanTelegram;
  TCheckBox* cbxRecvTelegram;
  TCheckBox* cbxLog;
  TEdit* edLog;
  TOpenDialog* OpenDialog;
  TButton* btnFileOpen;
  TCheckBox* cbxNotChange;
  TTabSheet* tsScan;
  TLabel* lbScanFile;
  TEdit* edScanFile;
  TButton* btnLoadScan;
  TButton* btnLoad;
  TButton* btnSave;
  TTabSheet* tsExtras;
  TLabel* lbTimeout;
  TEdit* edTimeout;
  TEdit* edVersion;
  TLabel* lbVersion;
  TLabel* lbExplanation;
  TCheckBox* cbxRecvCS;
  TCheckBox* cbxBinaryProtocol;
  TComboBox* cbxUSBtin;
  TLabel* lbUSBtin;
  TEdit* edSend;
  TButton* btnSend;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormDestroy(TObject* Sender);
  void cbDeviceChange(TObject* Sender);
  void btnStartClick(TObject* Sender);
  void btnFileOpenClick(TObject* Sender);
  void btnLoadScanClick(TObject* Sender);
  void btnLoadClick(TObject* Sender);
  void btnSaveClick(TObject* Sender);
  void cbxLogClick(TObject* Sender);
  void cbxUseElsterTableClick(TObject* Sender);
  void cbxCS_TelegramClick(TObject* Sender);
  void cbxRecvCSClick(TObject* Sender);
  void cbxCanTelegramClick(TObject* Sender);
  void cbxRecvTelegramClick(TObject* Sender);
  void cbxNotChangeClick(TObject* Sender);
  void btnSendClick(TObject* Sender);

  // The filters of the bridge loop, which reads them through references.
  bool UseElsterTable = false;
  bool CS_Telegram = false;
  bool CanTelegram = false;
  bool RecvTelegram = false;
  bool RecvCS = false;
  bool NotChange = false;

 private:
  void CreateFromResource();
  void ConnectEvents();
  void EnableSettings(bool enable);
  bool ApplyVersion();
  bool OpenDevice();
  void CloseDevice();
  // Lets the user pick a file into `field`, starting from the name it holds.
  void ChooseFileInto(TEdit* field);
};

extern TForm1* Form1;

// The CAN server timeout used for a text in the timeout field: the number, when nothing but
// blanks and control characters surround it, else 500; held to 10..2000.
int socket_timeout_of(const std::string& text);

// The next "scan_data_<n>.inc" in `folder` (n from 1) that does not exist yet.
std::string next_free_scan_file(const std::string& folder);
