#pragma once

#include <cstdint>
#include <memory>

// Line-error bits, as Win32's ClearCommError gives them; the serial classes report these.
inline constexpr std::uint32_t CE_RXOVER = 0x0001;
inline constexpr std::uint32_t CE_OVERRUN = 0x0002;
inline constexpr std::uint32_t CE_RXPARITY = 0x0004;
inline constexpr std::uint32_t CE_FRAME = 0x0008;
inline constexpr std::uint32_t CE_BREAK = 0x0010;
inline constexpr std::uint32_t CE_TXFULL = 0x0100;

// Modem-status bits, as Win32's GetCommModemStatus gives them.
inline constexpr std::uint32_t MS_CTS_ON = 0x0010;
inline constexpr std::uint32_t MS_DSR_ON = 0x0020;
inline constexpr std::uint32_t MS_RING_ON = 0x0040;
inline constexpr std::uint32_t MS_RLSD_ON = 0x0080;

// How long a write may wait for the device to take its bytes.
inline constexpr int serial_write_wait_ms = 1000;

// The line settings, in the codes the serial classes keep (those of a Win32 DCB).
struct SerialSettings {
  int baudrate = 4800;        // any rate above 0
  int data_bits = 8;          // 5..8
  int parity = 0;             // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int stop_bits = 0;          // 0 one; 1 (one and a half) and 2 give two
  int dtr = 0;                // DTR control code: 0 off, any other on
  bool rts = false;           // RTS line, when there is no flow control
  bool rts_cts_flow = false;  // hardware handshake on RTS and CTS

  bool operator==(const SerialSettings&) const = default;
};

// EINVAL when a setting has no meaning for a serial line, else 0.
int serial_settings_error(const SerialSettings& settings);

// An error that tells the device is gone: the far end of a pseudo-terminal closed, a USB
// adapter unplugged (EIO, ENXIO, ENODEV).
bool serial_device_gone(int error);

// How a device makes a change of its modem lines known.
enum class ModemChanges {
  never,     // the device has no modem lines (a pseudo-terminal): they cannot change
  reported,  // modem_change_fd turns readable at a change
  polled,    // the lines are there, but a change is seen only by looking at them
};

class WaitClock;

// A serial device. Every call returns 0 or the errno value of its failure. A device without
// modem lines or error counters (a pseudo-terminal) reports none of them, without an error.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // The clock the device waits on (for room in a write); the port keeps its own pauses on
  // it too.
  virtual WaitClock& wait_clock() const = 0;

  virtual int open(const char* path) = 0;
  virtual int close() = 0;
  virtual bool is_open() const = 0;

  // Writes the line settings, DTR and (without flow control) RTS included.
  virtual int configure(const SerialSettings& settings) = 0;
  virtual int set_dtr(bool on) = 0;
  virtual int set_rts(bool on) = 0;

  // Input comes as bytes and line errors in their order; a reader asks line_errors first, as
  // Win32's ClearCommError is asked, then reads the bytes that come before the next error.
  // Bytes waiting to be read before the next line error.
  virtual int queued_input(int& count) = 0;
  // Takes up to max of the bytes before the next line error; never waits.
  virtual int read(std::uint8_t* buffer, int max, int& count) = 0;
  // Waits at most serial_write_wait_ms for the device to take the bytes; written tells how
  // many it took, also when the call fails (ETIME when the time ran out, ECANCELED when a
  // stop ended the wait).
  virtual int write(const std::uint8_t* data, int count, int& written) = 0;

  // The CE_ bits of the line error that comes next, when no byte comes before it, with the
  // errors that have no place among the bytes (overruns) seen since the previous report; 0
  // while bytes come first. A line error is input: input_fd turns readable for it, and it
  // is taken by this call once the bytes before it were read.
  virtual int line_errors(std::uint32_t& bits) = 0;
  // The MS_ bits of the modem-status lines.
  virtual int modem_status(std::uint32_t& bits) = 0;
  virtual int set_break(bool on) = 0;

  // The descriptor that turns readable when input comes, a byte or a line error that has its
  // place among the bytes (or the device goes away), for a reader that waits instead of
  // polling; -1 when the device has none (a scripted one) or is closed. It is not readable
  // again for input that line_errors already took in: a reader waits only after
  // line_errors and queued_input found nothing.
  virtual int input_fd() const { return -1; }
  // The descriptor that turns writable when the device can take bytes; -1 when the device has
  // none (it always takes them) or is closed.
  virtual int output_fd() const { return -1; }
  // The descriptor that turns readable once the device has gone away, whatever input waits,
  // for a thread that must notice that without reading it; -1 when the device has none or is
  // closed.
  virtual int gone_fd() const { return -1; }
  // 0 while the device is there, EIO once it has gone away; takes no input and never waits.
  virtual int gone_error() const { return 0; }

  // Starts watching the modem lines for changes, where the device can tell them; the watch
  // ends when the device closes. modem_changes then says how a change becomes known.
  virtual int watch_modem_changes() { return 0; }
  // How a change of the modem lines becomes known; polled while no watch runs.
  virtual ModemChanges modem_changes() const { return ModemChanges::polled; }
  // While changes are reported: readable from a change until the next modem_status call;
  // -1 otherwise.
  virtual int modem_change_fd() const { return -1; }
};

// The termios device of this system; its writes wait for room through `clock` (the
// system's wait by default), which a stop ends.
std::unique_ptr<SerialDevice> make_serial_device();
std::unique_ptr<SerialDevice> make_serial_device_on(WaitClock& clock);
