#pragma once

#include <functional>
#include <memory>

#include "platform/serial_device.h"
#include "toolkit/controls.h"
#include "toolkit/forms.h"
#include "toolkit/timer.h"

class TComm;

// The tester's window: pick a port, connect, and send one telegram typed as hexadecimal
// bytes (completed to 12 bytes with its sum); the port's monitor window shows every byte,
// line event and CTS change with time stamps.
class TfrmOptoprobe : public TForm {
 public:
  using DeviceMaker = std::function<std::unique_ptr<SerialDevice>()>;

  // The port reaches its line through a device from make_device (tests hand in a
  // scripted one).
  explicit TfrmOptoprobe(TComponent* owner, DeviceMaker make_device = make_serial_device);
  ~TfrmOptoprobe() override;

  void FormCreate(TObject* Sender);
  void btnOpenClick(TObject* Sender);
  void btnSendClick(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void CheckCTS();
  void FormClose(TObject* Sender, TCloseAction& Action);

  TComboBox* cbDevice;
  TLabel* Label1;
  TButton* btnOpen;
  TButton* btnSend;
  TEdit* edInit;
  TTimer* Timer1;

  // The port while the form holds one; none after FormClose.
  TComm* Port() const { return CommPort.get(); }

 private:
  DeviceMaker MakeDevice;
  std::unique_ptr<TComm> CommPort;
  bool LastCTS = false;
};

// The program's main form.
extern TfrmOptoprobe* frmOptoprobe;
