#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_codes.h"
#include "platform/serial_device.h"
#include "platform/serial_port_core.h"
#include "toolkit/date_time.h"
#include "toolkit/event_loop_wait.h"
#include "toolkit/forms.h"
#include "units/comm_procs.h"
#include "units/line_event_watch.h"
#include "units/serial_monitor.h"
#include "units/time_stamp_style.h"

// A set of line events (TEvent), bit n for element n.
using SEvent = std::uint8_t;

// The tray callback message of a serial port's monitor icon.
inline constexpr unsigned comm_tray_message = 0x8064;

// A serial port's monitor as this unit shows it: its icon's tip is the owner form's caption
// after "RS232-Monitor - ", or "RS232 Monitor" when the owner is no form; a click on the icon
// shows the window.
MonitorLook comm_monitor_look(const TComponent* owner);

// The window programs' serial port: a numbered port "COM<n>" with its line settings, bytes
// handed out one at a time from a 100-byte buffer without waiting, bounded writes, the modem
// lines and line events, and everything that passes stored as a monitor code and shown in the
// port's "RS232 Monitor" window. Failing calls are shown in an error box. GUI thread only.
class TComm {
 public:
  // The monitor window belongs to AOwner (which may be absent); the port reaches its line
  // through the device (tests put a scripted one here).
  explicit TComm(TComponent* AOwner, std::unique_ptr<SerialDevice> device = make_serial_device());
  ~TComm();
  TComm(const TComm&) = delete;
  TComm& operator=(const TComm&) = delete;

  // Closes the port and takes the monitor apart; the window itself goes with the object.
  void MyDestroy();

  bool COM_INITIALISIERT() const;
  WordBool InitCOM();
  void ExitCOM();
  WordBool SetComParameters();
  void SetFlags(std::uint32_t Value, std::uint32_t Mask, std::int32_t Shift);
  bool ParameterDialog();

  void SetComPortNr(std::int32_t number);
  void SetBaudrate(std::int32_t rate);
  void SetDTR(bool on);
  void SetRTS(bool on);
  void SetRtsFlowControl(bool on);
  void SetBits(std::int32_t bits);
  void SetParity(std::int32_t code);
  void SetStopBits(std::int32_t code);

  std::int32_t ReadFromCOM();
  // The descriptor that turns readable when input arrives, for a loop to wait on once
  // ReadFromCOM gave 4096 (bytes still in InBuffer do not make it readable); -1 while the
  // port is closed or its device gives none.
  int InputFd() const;
  // The descriptor that turns writable when the device can take bytes, for a loop that passes
  // bytes on without waiting in the write; -1 while closed or where the device gives none.
  int OutputFd() const;
  std::int32_t ReadWithTimeOut(std::int32_t ms);
  void ClearBuffer();
  void PutBackToReadBuffer();

  WordBool WriteBufferToCOM(const std::uint8_t* buffer, std::int32_t count);
  WordBool WriteToCOM(std::uint8_t byte);
  WordBool WriteStringToCOM(const std::string& text);
  WordBool WriteCS(const std::string& text);
  WordBool WriteCS_OK();

  std::int32_t SendBreak(std::int32_t ms);
  void DelayMs(std::int32_t ms);

  std::int32_t GetCommModemStatus();
  bool CTS();
  bool DSR();
  bool RING();
  bool DCD();
  // Starts watching the modem lines where the device can tell their changes; the watch ends
  // when the port closes. ModemChangesKnown then says how a change of CTS becomes known:
  // never (no modem lines), by ModemChangeFd turning readable, or only by looking.
  void WatchModemChanges();
  ModemChanges ModemChangesKnown() const;
  // Readable from a change of the modem lines until the next look at them; -1 while no
  // change is reported so.
  int ModemChangeFd() const;

  void SetEventMask(SEvent events);
  std::uint32_t WaitCommEvent();
  std::uint32_t Event();

  // The monitor: the ring of codes, the renderer, time stamps and the window.
  void PutMonitorBuffer(std::uint32_t code) { Monitor.Put(code); }
  std::uint32_t GetMonitorChar() { return Monitor.Take(); }
  void CommMonitor(TObject* Sender = nullptr);
  void TimeStamp();
  void WriteNow();
  void WriteTime(TDateTime T);
  void mnShowClick(TObject* Sender = nullptr);
  void Show();
  void ChangeCaption(const std::string& S);
  void NewScreenSize(std::int32_t columns, std::int32_t rows);
  std::int32_t GetTimerInterval() const;
  void SetTimerInterval(std::int32_t ms);
  void WriteChar(char c);
  void write(const std::string& S);
  void write(const char* P);
  void writeln();
  void writeln(const char* P);
  void mnConfigClick(TObject* Sender = nullptr);
  void FormKeyPress(TObject* Sender, char& Key);

  // The clock of the time stamps (tests set one of their own).
  TDateTime (*Clock)() = &Now;

  std::int32_t ComPortNr = 0;  // 0 = no port chosen
  std::int32_t Baudrate = 4800;
  std::int32_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::int32_t Bits = 8;      // data bits
  std::int32_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
  bool DTR = false;
  bool RTS = false;
  bool RtsFlowControl = false;  // CTS handshake, RTS driven by the driver, bytes one at a time
  SEvent EventMask = 0;
  std::uint32_t LastEvent = 0;
  double LastTimeStamp = 0;  // moment of the last time stamp check

  // The device control block: the settings last written into the port, with its flags word.
  SerialSettings Dcb;
  std::uint32_t DcbFlags = 0;

 private:
  // The device, the read buffer and the modem lines. A device that is gone is shown once, and
  // the port counts as closed from then on, so that a user's loop on COM_INITIALISIERT ends
  // instead of meeting a box at every call. It sits here, among the public members, because
  // the names below bind into it and members are made in the order they are declared.
  SerialPortCore port_core_;

 public:
  // The read buffer of the port's core, under its own names.
  std::uint8_t (&InBuffer)[100] = port_core_.InBuffer;
  std::int32_t& InCount = port_core_.InCount;
  std::int32_t& InPos = port_core_.InPos;  // next byte of InBuffer; used up when InPos >= InCount

  // The ring, the "RS232 Monitor" window, its tray icon and the timer of the renderer pass;
  // all on the GUI thread.
  SerialMonitor<MonitorRing> Monitor;

  bool TimeStampEvents = false;
  TimeStampStyle TimeStamps = window_time_stamps;

 private:
  bool WriteByte(std::uint8_t byte);
  bool WriteThrough(const std::uint8_t* bytes, std::int32_t count, bool late_into_monitor);
  // ReadWithTimeOut waits for input in the window's event loop.
  EventLoopWait ReadWait;
  LineEventWatch Events;
};
