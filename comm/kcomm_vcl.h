#pragma once

#include <cstdint>

#include "comm/kcomm.h"
#include "comm/kcomm_vcl_text.h"
#include "units/serial_monitor.h"

// The tray callback message of a CAN driver's monitor icon.
inline constexpr unsigned vcl_tray_message = 0x806E;

// KComm with a monitor window: every monitor code goes into a ring of its own, which the
// port's reading and writing threads push into under a lock, and a timer on the GUI thread
// renders the waiting codes into a hidden "RS232 Monitor" window. A click on the tray icon
// pops up "&Show monitor", which shows the window. Construction, destruction, the window,
// the icon and the timer belong to the GUI thread.
class KCommVCL : public KComm {
 public:
  // The monitor window belongs to owner (which may be absent); the port reaches its line
  // through the device (tests put a scripted one here).
  explicit KCommVCL(TComponent* owner = nullptr);
  explicit KCommVCL(std::unique_ptr<SerialDevice> device, TComponent* owner = nullptr);
  ~KCommVCL() override;

  // Any thread.
  void PutMonitorBuffer(std::uint32_t code) override { Monitor.Put(code); }
  void NewScreenSize(std::int32_t columns, std::int32_t rows) override;
  void SetTimerInterval(std::int32_t ms) override;
  void Show() override;
  void write(const char* text) override;
  void writeln() override;
  void WriteChar(char c) override;

  std::uint32_t GetMonitorChar() { return Monitor.Take(); }
  void CommMonitor(TObject* sender = nullptr);
  void mnShowClick(TObject* sender = nullptr);
  // The console unit's tray callback: pops the "&Show monitor" menu of the KCommVCL given
  // as data up at the screen position.
  static void ConsolePopup(std::int32_t X, std::int32_t Y, void* data);

  SerialMonitor<LockedMonitorRing> Monitor;
  VclByteForm ByteForm;  // ShowCrLf, ShowHex, ShowDecimal
};
