// TComm's port operations: open and close, line settings, reading, writing, the modem lines
// and line events, and the unit's error box that reports their failures.
#include <cstdio>
#include <exception>

#include "platform/monitor_code.h"
#include "toolkit/dialogs.h"
#include "toolkit/exceptions.h"
#include "units/tcomm.h"

namespace {

// Fields of the device control block's flags word: bit offset and mask of each.
constexpr std::int32_t fBinary = 0;
constexpr std::int32_t fParity = 1;
constexpr std::int32_t fOutxCtsFlow = 2;
// The DTR and RTS control fields are two bits wide and go with mask 3; the other fields are single
// bits.
constexpr std::int32_t fDtrControl = 4;
constexpr std::int32_t fRtsControl = 12;
constexpr std::uint32_t DTR_CONTROL_ENABLE = 1;
constexpr std::uint32_t RTS_CONTROL_ENABLE = 1;
constexpr std::uint32_t RTS_CONTROL_HANDSHAKE = 2;

std::uint32_t flag_field(std::uint32_t flags, std::int32_t shift, std::uint32_t mask) {
  return (flags >> shift) & mask;
}

}  // namespace

// When true, a late write from WriteBufferToCOM without flow control is reported in the monitor
// window instead of the error box.
bool HideError = false;

void ShowSysError(int code) { MessageDlg(SysErrorText(code), mtError, mbOK, 0); }

bool TComm::COM_INITIALISIERT() const { return port_core_.IsOpen(); }

WordBool TComm::InitCOM() {
  WordBool result = word_true;
  // Both at 0 mark the read buffer as used up, so bytes left from the earlier connection are not
  // handed out after the new open.
  InCount = 0;
  InPos = 0;
  ExitCOM();
  if (ComPortNr == 0) {
    ParameterDialog();
  } else {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", ComPortNr);
    if (port_core_.Open(name)) {
      // Passing the unchanged mask clears the old events and arms the watch again, which ExitCOM
      // has disarmed.
      SetEventMask(EventMask);
    } else {
      result = 0;
    }
  }
  if (COM_INITIALISIERT()) {
    if (SetComParameters()) {
      // Stored only after the settings were accepted, so the open event shows a baud rate that is
      // in force.
      PutMonitorBuffer(monitor_open | static_cast<std::uint32_t>(Baudrate));
    } else {
      ExitCOM();
    }
  }
  return result;
}

void TComm::ExitCOM() {
  // When Close returns false nothing more happens, so the methods that call ExitCOM as a
  // precaution add no second close code to the monitor.
  if (!port_core_.Close(Dcb)) return;
  SetFlags(0, 3, fDtrControl);
  SetFlags(0, 3, fRtsControl);
  Events.Disarm();
  PutMonitorBuffer(monitor_close | static_cast<std::uint32_t>(Baudrate));
}

WordBool TComm::SetComParameters() {
  if (!COM_INITIALISIERT()) return word_true;
  // Checked before DcbFlags or Dcb is touched, so a value out of range leaves both as they were.
  // While the port is closed the check is not reached, and the values wait for the next InitCOM.
  if (Baudrate < 0 || Bits < 0 || Bits > 255 || Parity < 0 || Parity > 255 || StopBits < 0 ||
      StopBits > 255) {
    throw ERangeError();
  }
  // The flags are built from zero on each call. With DTR on, no parity and the handshake they
  // become 0x2015: binary 1, CTS flow 4, DTR 0x10 and RTS handshake 0x2000.
  DcbFlags = 0;
  SetFlags(1, 1, fBinary);
  SetFlags(Parity != 0 ? 1 : 0, 1, fParity);
  SetFlags(DTR ? DTR_CONTROL_ENABLE : 0, 3, fDtrControl);
  if (RtsFlowControl) {
    SetFlags(1, 1, fOutxCtsFlow);
    SetFlags(RTS_CONTROL_HANDSHAKE, 3, fRtsControl);
  } else {
    SetFlags(RTS ? RTS_CONTROL_ENABLE : 0, 3, fRtsControl);
  }
  Dcb.baudrate = Baudrate;
  Dcb.data_bits = Bits;
  Dcb.parity = Parity;
  Dcb.stop_bits = StopBits;
  Dcb.dtr = static_cast<int>(flag_field(DcbFlags, fDtrControl, 3));
  // The RTS field holds one value, so handshake and a fixed RTS exclude each other: under
  // RtsFlowControl it is 2, rts is false and the member RTS has no effect.
  Dcb.rts_cts_flow = flag_field(DcbFlags, fRtsControl, 3) == RTS_CONTROL_HANDSHAKE;
  Dcb.rts = flag_field(DcbFlags, fRtsControl, 3) == RTS_CONTROL_ENABLE;
  return word_bool(port_core_.Configure(Dcb));
}

// Replaces one field and keeps the others; Value is cut to Mask first, so it cannot spill over.
// SetFlags(0, 3, 4) turns 0x2015 into 0x2005.
void TComm::SetFlags(std::uint32_t Value, std::uint32_t Mask, std::int32_t Shift) {
  DcbFlags = ((Value & Mask) << Shift) | (DcbFlags & ~(Mask << Shift));
}

bool TComm::ParameterDialog() { return false; }

// The port is closed even when the number is refused: with 9 it ends up closed and keeps its old
// number. InitCOM has to be called to open it again.
void TComm::SetComPortNr(std::int32_t number) {
  ExitCOM();
  if (number >= 0 && number <= 8) ComPortNr = number;
}

void TComm::SetBaudrate(std::int32_t rate) {
  // Closing comes before the change so that the close code carries the old rate. Unlike the other
  // line settings, a new rate needs a new InitCOM.
  ExitCOM();
  Baudrate = rate;
}

void TComm::SetDTR(bool on) {
  DTR = on;
  SetComParameters();
  if (COM_INITIALISIERT()) PutMonitorBuffer(monitor_control | monitor_dtr | (DTR ? 1 : 0));
}

void TComm::SetRTS(bool on) {
  RTS = on;
  SetComParameters();
  if (COM_INITIALISIERT()) PutMonitorBuffer(monitor_control | monitor_rts | (RTS ? 1 : 0));
}

void TComm::SetRtsFlowControl(bool on) {
  RtsFlowControl = on;
  SetComParameters();
}

void TComm::SetBits(std::int32_t bits) {
  Bits = bits;
  SetComParameters();
  // The mask keeps the number within the four bits that the renderer reads back, so it cannot
  // change which setting the code names.
  if (COM_INITIALISIERT()) PutMonitorBuffer(monitor_control | monitor_data_bits | (Bits & 15));
}

void TComm::SetParity(std::int32_t code) {
  Parity = code;
  SetComParameters();
  if (COM_INITIALISIERT()) PutMonitorBuffer(monitor_control | monitor_parity | (Parity & 15));
}

void TComm::SetStopBits(std::int32_t code) {
  StopBits = code;
  SetComParameters();
  if (COM_INITIALISIERT()) {
    PutMonitorBuffer(monitor_control | monitor_stop_bits | (StopBits & 15));
  }
}

// A line error that the reads meet is a line event for a wait that watches it.
std::int32_t TComm::ReadFromCOM() {
  const std::int32_t result = port_core_.Read();
  // Results above read_nothing_waiting are taken as line errors; the marker bit is removed so that
  // the watch gets the error bits alone.
  if (result > read_nothing_waiting) {
    Events.NoteLineErrors(static_cast<std::uint32_t>(result & ~read_line_error));
  }
  return result;
}

int TComm::InputFd() const { return port_core_.InputFd(); }

int TComm::OutputFd() const { return port_core_.OutputFd(); }

// The first read comes before any waiting, so an ms of 0 or less still returns input that is
// there. The deadline is fixed once and the time left is worked out anew for each wait, so early
// wake-ups do not lengthen the total.
std::int32_t TComm::ReadWithTimeOut(std::int32_t ms) {
  std::int32_t result = ReadFromCOM();
  const std::int64_t deadline = ReadWait.MonotonicMs() + ms;
  // A window event may bring the input (a handler feeding the port): a read after every wait.
  while (result == read_nothing_waiting && COM_INITIALISIERT() && ReadWait.LeftMs(deadline) > 0) {
    const int input[] = {InputFd()};
    ReadWait.Wait(input, {}, ReadWait.LeftMs(deadline));
    result = ReadFromCOM();
  }
  return result;
}

// Line errors on the way are discarded like bytes, though ReadFromCOM has passed them to the event
// watch by then.
void TComm::ClearBuffer() {
  while (ReadFromCOM() != read_nothing_waiting) {
  }
}

void TComm::PutBackToReadBuffer() {
  // InPos equal to InCount is allowed, so the last byte of the buffer can be put back too. With
  // InPos at 0 nothing stands before it and the call does nothing.
  if (InCount >= InPos && InPos > 0) --InPos;
}

WordBool TComm::WriteBufferToCOM(const std::uint8_t* buffer, std::int32_t count) {
  if (count <= 0 || buffer == nullptr || !COM_INITIALISIERT()) return 0;
  if (RtsFlowControl) {
    // Under the handshake each byte waits for CTS on its own.
    for (std::int32_t i = 0; i < count; ++i) {
      if (!WriteByte(buffer[i])) return 0;
    }
    return word_true;
  }
  // The codes are stored before the write, so the monitor shows the bytes even when the device
  // does not take them.
  for (std::int32_t i = 0; i < count; ++i) PutMonitorBuffer(monitor_byte_sent | buffer[i]);
  return word_bool(WriteThrough(buffer, count, HideError));
}

bool TComm::WriteByte(std::uint8_t byte) {
  PutMonitorBuffer(monitor_byte_sent | byte);
  // The false sends a late byte to the error box whatever HideError says.
  return WriteThrough(&byte, 1, false);
}

// A write the device did not take within its wait (ETIME) goes into the monitor window as
// "<text>" when late_into_monitor; every other failure into the core's error box. A failure
// while reporting is written into the monitor window, never passed on.
bool TComm::WriteThrough(const std::uint8_t* bytes, std::int32_t count, bool late_into_monitor) {
  SerialPortCore::LateWriteReport late;
  if (late_into_monitor) late = [this](int error) { write("<" + SysErrorText(error) + ">"); };
  int written = 0;
  try {
    // A write that took fewer bytes than asked counts as failed, even when the core reports
    // success.
    return port_core_.Write(bytes, count, written, late) && written == count;
  } catch (const std::exception& failure) {
    write(failure.what());
    return false;
  }
}

WordBool TComm::WriteToCOM(std::uint8_t byte) { return WriteBufferToCOM(&byte, 1); }

// Stops at the first byte that fails, with the earlier ones already sent. An empty text gives
// word_true, even on a closed port, where WriteBufferToCOM gives 0 for no bytes.
WordBool TComm::WriteStringToCOM(const std::string& text) {
  for (char c : text) {
    if (!WriteToCOM(static_cast<std::uint8_t>(c))) return 0;
  }
  return word_true;
}

WordBool TComm::WriteCS(const std::string& text) {
  std::uint16_t sum = 0;
  // The inner cast makes characters from 0x80 up count as 128 to 255 where char is signed. The sum
  // wraps at 65536.
  for (char c : text) sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(c));
  std::string telegram = text;
  telegram += static_cast<char>(sum >> 8);
  telegram += static_cast<char>(sum & 0xFF);
  return WriteStringToCOM(telegram);
}

// Ten times 0x55 is 850, or 0x0352, so the ten letters are followed by the bytes 0x03 and 0x52,
// high byte first.
WordBool TComm::WriteCS_OK() { return WriteCS("UUUUUUUUUU"); }

std::int32_t TComm::SendBreak(std::int32_t ms) {
  if (!COM_INITIALISIERT()) return 0;
  if (TimeStampEvents) WriteNow();
  port_core_.HoldBreak(ms);
  PutMonitorBuffer(monitor_control | monitor_break);
  if (TimeStampEvents) WriteNow();
  return ms > 0 ? ms : 0;
}

// The code holds 16 bits of the time: 70000 ms shows as 4464, while the wait lasts the full 70000.
// The window's messages are processed during it, so handlers may run before this returns.
void TComm::DelayMs(std::int32_t ms) {
  if (COM_INITIALISIERT()) {
    PutMonitorBuffer(monitor_control | monitor_delay | (static_cast<std::uint32_t>(ms) & 0xFFFF));
  }
  ::DelayMs(ms);
}

std::int32_t TComm::GetCommModemStatus() {
  // Starts at 0 because the result of ModemLines is not looked at: when it leaves status alone, no
  // line shows as on.
  std::uint32_t status = 0;
  port_core_.ModemLines(status);
  return static_cast<std::int32_t>(status);
}

bool TComm::CTS() { return port_core_.ModemLineOn(MS_CTS_ON); }
bool TComm::DSR() { return port_core_.ModemLineOn(MS_DSR_ON); }
bool TComm::RING() { return port_core_.ModemLineOn(MS_RING_ON); }
bool TComm::DCD() { return port_core_.ModemLineOn(MS_RLSD_ON); }

void TComm::WatchModemChanges() { port_core_.WatchModemChanges(); }

ModemChanges TComm::ModemChangesKnown() const { return port_core_.ModemChangesKnown(); }

int TComm::ModemChangeFd() const { return port_core_.ModemChangeFd(); }

// Events collected but not yet fetched are dropped. A mask of 0 leaves the watch disarmed.
void TComm::SetEventMask(SEvent events) {
  EventMask = events;
  LastEvent = 0;
  Events.Disarm();
  if (COM_INITIALISIERT() && EventMask != 0) WaitCommEvent();
}

// The device has no wait for line events: the wait is armed here and completes when Event
// finds a watched event.
std::uint32_t TComm::WaitCommEvent() {
  std::uint32_t lines = 0;
  // Without a reading of the lines the watch stays disarmed, and the 0 returned does not tell this
  // from success.
  if (!port_core_.ModemLines(lines)) return 0;
  Events.Arm(line_event_bits(EventMask), lines);
  return 0;
}

std::uint32_t TComm::Event() {
  if (Events.Armed()) {
    std::uint32_t lines = 0;
    if (port_core_.ModemLines(lines)) LastEvent |= Events.Look(lines);
  }
  // Copied first, because SetEventMask clears LastEvent while it arms the watch for the next
  // event. Each event is therefore reported once.
  std::uint32_t events = LastEvent;
  if (events != 0) SetEventMask(EventMask);
  return events;
}
