#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/serial_codes.h"
#include "platform/serial_device.h"
#include "platform/serial_port_core.h"

// Prints the system's text of an error code, or "GetLastError: <code>" when it has none.
void print_last_error(int code);

// The library's serial port without a window: settings, a 100-byte read buffer handed out a
// character at a time, buffer writes, and a monitor code for everything that happens at the
// port, given to the hooks below (all empty here; a monitor fills them). A failing call is
// printed; one that repeats in reading, writing or the modem lines once a run of failures.
class KComm {
 public:
  KComm();
  // Reaches the port through this device (tests put a scripted one here).
  explicit KComm(std::unique_ptr<SerialDevice> device);
  KComm(const KComm&) = delete;
  KComm& operator=(const KComm&) = delete;
  virtual ~KComm();

  // Monitor hooks, in this order.
  virtual void PutMonitorBuffer(std::uint32_t code);
  virtual void NewScreenSize(std::int32_t columns, std::int32_t rows);
  virtual void SetTimerInterval(std::int32_t ms);
  virtual void Show();
  virtual void write(const char* text);
  virtual void writeln();
  virtual void WriteChar(char c);
  virtual void WriteNow();

  // False also once the device is gone (a failing call said so); its handle is released by
  // ExitCOM or the destructor.
  bool IsOpen() const;
  bool InitCOM();
  void ExitCOM();
  bool SetComParameters();

  void SetComPortNr(std::int32_t number);
  void SetBaudrate(std::int32_t rate);
  void SetDeviceName(const char* name);
  void SetDTR(std::uint8_t code);
  void SetRTS(bool on);
  void SetParity(std::int32_t code);
  void SetStopBits(std::int32_t code);
  bool SetRtsFlowControl(bool on);

  // A character read result: 0..255 a byte, 4096 nothing waiting, 0x1000 or the CE_ bits
  // after a line error.
  std::int32_t ReadFromCOM();
  bool WriteBufferToCOM(const std::uint8_t* data, std::int32_t length);
  // The descriptor that turns readable when input arrives, for a loop that found nothing
  // waiting (ReadFromCOM gave 4096: the read buffer is used up) to wait on; -1 while the
  // port is closed or its device gives none.
  int InputFd() const;
  // Readable once the device has gone away, whatever input waits, for a thread that does
  // not read the port but must notice it gone; -1 while the port is closed or its device
  // gives none.
  int GoneFd() const;
  // Looks, without reading, whether the device has gone away, and reports it: a device found
  // gone is reported once, as a failing read would report it, and the port counts as closed.
  // Gives !IsOpen afterwards, so true also for a port never opened.
  bool ReportIfGone();
  // Starts watching the modem lines where the device can tell their changes; the watch ends
  // when the port closes. ModemChangesKnown then says how a change of CTS becomes known:
  // never (no modem lines), by ModemChangeFd turning readable, or only by looking.
  void WatchModemChanges();
  ModemChanges ModemChangesKnown() const;
  // Readable from a change of the modem lines until the next look at them; -1 while no
  // change is reported so.
  int ModemChangeFd() const;

  void SetEventMask(std::uint8_t events);
  std::uint32_t WaitCommEvent();

  // Used by the console programs.
  bool WriteToCOM(std::uint8_t byte);
  std::uint32_t GetCommModemStatus();
  bool CTS();
  std::int32_t SendBreak(std::int32_t ms);

  std::int32_t ComPortNr = 0;  // 0 = none
  std::int32_t Baudrate = 4800;
  std::int32_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::int32_t Bits = 8;      // data bits
  std::int32_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
  std::uint8_t DTR = 0;       // DTR control code: 0 off, 1 on
  bool RTS = false;
  bool RtsFlowControl = false;  // CTS output flow with RTS handshake, bytes written one at a time

 private:
  // The device, the read buffer and the modem lines. It sits here, among the public members,
  // because the names below bind into it and members are made in the order they are declared.
  SerialPortCore port_core_;

 public:
  // The read buffer of the port's core, under its own names.
  std::uint8_t (&InBuffer)[100] = port_core_.InBuffer;
  std::int32_t& InCount = port_core_.InCount;
  std::int32_t& InPos = port_core_.InPos;
  char DeviceName[64] = {};  // opened instead of "COM%d" when set and shorter than 8
  std::uint8_t EventMask = 0;
  std::uint32_t LastEvent = 0;
  SerialSettings Dcb;  // the settings last written into the port

 private:
  bool WriteBytes(const std::uint8_t* data, std::int32_t length);
  bool WriteUnsent();

  // The end of a buffer that the line took only in part; it goes out before anything else.
  std::vector<std::uint8_t> unsent_;
};
