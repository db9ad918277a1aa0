// The serial device on termios and the Linux tty ioctls.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/gone_watch.h"
#include "platform/modem_change_watch.h"
#include "platform/serial_device.h"
#include "platform/serial_error_report.h"
#include "platform/serial_mark_decoder.h"
#include "platform/serial_termios.h"
#include "platform/serial_termios2_linux.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"

namespace {

// The answer of a tty that has no modem lines, break or error counters (a pseudo-terminal).
bool lacks_feature(int error) { return error == ENOTTY || error == EINVAL; }

// Calls ioctl, taking "the device lacks this" as success.
int optional_ioctl(int fd, unsigned long request, void* argument) {
  if (ioctl(fd, request, argument) == 0) return 0;
  return lacks_feature(errno) ? 0 : errno;
}

// The most raw input taken from the driver at once: a tty's input buffer.
constexpr int raw_chunk = 4096;

constexpr int watched_modem_lines = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;

bool modem_counts_differ(const serial_icounter_struct& a, const serial_icounter_struct& b) {
  return a.cts != b.cts || a.dsr != b.dsr || a.dcd != b.dcd || a.rng != b.rng;
}

// Blocks until a modem line changes. The driver's change counters catch a change that came
// while no wait was pending (between two waits): `seen` holds them as of the last change
// reported.
int wait_modem_change(int fd, serial_icounter_struct& seen) {
  serial_icounter_struct now{};
  const bool counted = ioctl(fd, TIOCGICOUNT, &now) == 0;
  if (counted && modem_counts_differ(now, seen)) {
    seen = now;
    return 0;
  }
  if (ioctl(fd, TIOCMIWAIT, watched_modem_lines) != 0) return errno;
  if (counted) ioctl(fd, TIOCGICOUNT, &seen);
  return 0;
}

class PosixSerialDevice final : public SerialDevice {
 public:
  explicit PosixSerialDevice(WaitClock& clock) : clock_(clock) {}

  WaitClock& wait_clock() const override { return clock_; }
  ~PosixSerialDevice() override { close(); }

  int open(const char* path) override {
    close();
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    fd_ = fd;
    gone_watch_ = std::make_unique<GoneWatch>(fd_);
    // No sharing: later opens of the device fail. A file that is no tty cannot be locked so,
    // and fails when it is configured.
    ioctl(fd_, TIOCEXCL);
    marked_input_.Reset();
    SerialErrorCounters counters;
    read_counters(counters);
    error_report_.Start(counters);
    return 0;
  }

  int close() override {
    // The watch waits on the descriptor: it ends before the descriptor goes.
    modem_watch_.reset();
    gone_watch_.reset();
    no_modem_lines_ = false;
    marked_input_.Reset();
    if (fd_ < 0) return 0;
    // The claim outlives the descriptor while anyone else holds the tty: give it up first.
    ioctl(fd_, TIOCNXCL);
    int result = ::close(fd_) == 0 || errno == EINTR ? 0 : errno;
    fd_ = -1;
    return result;
  }

  bool is_open() const override { return fd_ >= 0; }
  int input_fd() const override { return fd_; }
  int output_fd() const override { return fd_; }
  int gone_fd() const override { return gone_watch_ ? gone_watch_->fd() : -1; }
  int gone_error() const override { return gone_watch_ && gone_watch_->HungUp() ? EIO : 0; }

  // A tty without modem lines (a pseudo-terminal) needs no watch: its lines never change. A
  // driver that cannot wait for its lines ends the watch at once, and is looked at instead.
  int watch_modem_changes() override {
    if (fd_ < 0) return EBADF;
    if (modem_watch_ || no_modem_lines_) return 0;
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) {
      if (!lacks_feature(errno)) return errno;
      no_modem_lines_ = true;
      return 0;
    }
    serial_icounter_struct seen{};
    ioctl(fd_, TIOCGICOUNT, &seen);
    const int fd = fd_;
    modem_watch_ = std::make_unique<ModemChangeWatch>(
        [fd, seen]() mutable { return wait_modem_change(fd, seen); });
    return 0;
  }

  ModemChanges modem_changes() const override {
    if (no_modem_lines_) return ModemChanges::never;
    if (modem_watch_ && modem_watch_->Reporting()) return ModemChanges::reported;
    return ModemChanges::polled;
  }

  int modem_change_fd() const override {
    return modem_changes() == ModemChanges::reported ? modem_watch_->fd() : -1;
  }

  int configure(const SerialSettings& line) override {
    if (fd_ < 0) return EBADF;
    if (int error = serial_settings_error(line)) return error;
    parity_checked_ = line.parity != 0;
    termios settings;
    if (tcgetattr(fd_, &settings) != 0) return errno;
    set_line_flags(settings, line);
    speed_t speed = standard_speed(line.baudrate);
    // No input speed of its own: the input follows the output, also after a rate set below.
    settings.c_cflag &= ~CIBAUD;
    // A rate without a B-constant is set below; until then the line keeps a standard one.
    cfsetispeed(&settings, speed != B0 ? speed : B38400);
    cfsetospeed(&settings, speed != B0 ? speed : B38400);
    if (tcsetattr(fd_, TCSANOW, &settings) != 0 && !took_all_but_parity(settings)) return errno;
    if (speed == B0) {
      if (int error = set_any_baud_rate(fd_, line.baudrate)) return error;
    }
    if (int error = set_dtr(line.dtr != 0)) return error;
    if (!line.rts_cts_flow) return set_rts(line.rts);
    return 0;
  }

  // A pseudo-terminal has no parity and drops the parity flags, which tcsetattr reports as
  // EINVAL after it has set everything else; such a line counts as set.
  bool took_all_but_parity(const termios& wanted) const {
    if (errno != EINVAL) return false;
    termios now;
    if (tcgetattr(fd_, &now) != 0) return false;
    const tcflag_t parity = PARENB | PARODD | CMSPAR;
    errno = EINVAL;
    return (now.c_cflag | parity) == (wanted.c_cflag | parity) && now.c_iflag == wanted.c_iflag &&
           now.c_oflag == wanted.c_oflag && now.c_lflag == wanted.c_lflag;
  }

  int set_dtr(bool on) override { return set_modem_line(TIOCM_DTR, on); }
  int set_rts(bool on) override { return set_modem_line(TIOCM_RTS, on); }

  int queued_input(int& count) override {
    count = 0;
    if (fd_ < 0) return EBADF;
    count = marked_input_.BytesBeforeMark();
    return 0;
  }

  int read(std::uint8_t* buffer, int max, int& count) override {
    count = 0;
    if (fd_ < 0) return EBADF;
    count = marked_input_.TakeBytes(buffer, max);
    return 0;
  }

  int write(const std::uint8_t* data, int count, int& written) override {
    written = 0;
    if (fd_ < 0) return EBADF;
    const std::int64_t deadline = clock_.MonotonicMs() + serial_write_wait_ms;
    while (written < count) {
      ssize_t put = ::write(fd_, data + written, static_cast<size_t>(count - written));
      if (put > 0) {
        written += static_cast<int>(put);
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && errno != EAGAIN) return errno;
      if (int error = wait_writable(deadline)) return error;
    }
    return 0;
  }

  // Takes in the driver's input once all taken before was handed out, so that the descriptor
  // turns readable for whatever comes after.
  int line_errors(std::uint32_t& bits) override {
    bits = 0;
    if (fd_ < 0) return EBADF;
    if (marked_input_.Empty()) {
      if (int error = take_in_input()) return error;
    }
    SerialErrorCounters counters;
    if (int error = read_counters(counters)) return error;
    bits = error_report_.Next(marked_input_.TakeMark(), counters, parity_checked_);
    return 0;
  }

  int modem_status(std::uint32_t& bits) override {
    bits = 0;
    if (fd_ < 0) return EBADF;
    // Cleared before the look, so that a change after it makes the descriptor readable again.
    if (modem_watch_) modem_watch_->Clear();
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return lacks_feature(errno) ? 0 : errno;
    if (lines & TIOCM_CTS) bits |= MS_CTS_ON;
    if (lines & TIOCM_DSR) bits |= MS_DSR_ON;
    if (lines & TIOCM_RNG) bits |= MS_RING_ON;
    if (lines & TIOCM_CAR) bits |= MS_RLSD_ON;
    return 0;
  }

  int set_break(bool on) override {
    if (fd_ < 0) return EBADF;
    if (ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0) return 0;
    return lacks_feature(errno) ? 0 : errno;
  }

 private:
  int set_modem_line(int line, bool on) {
    if (fd_ < 0) return EBADF;
    return optional_ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
  }

  // Leaves the counters at 0 on a device that has none.
  int read_counters(SerialErrorCounters& counters) {
    serial_icounter_struct driver{};
    if (ioctl(fd_, TIOCGICOUNT, &driver) != 0) return lacks_feature(errno) ? 0 : errno;
    counters.frame = driver.frame;
    counters.parity = driver.parity;
    counters.overrun = driver.overrun;
    counters.buffer_overrun = driver.buf_overrun;
    return 0;
  }

  // One read of what the driver holds, into the decoder; never waits.
  int take_in_input() {
    std::uint8_t raw[raw_chunk];
    for (;;) {
      ssize_t got = ::read(fd_, raw, sizeof raw);
      if (got >= 0) {
        marked_input_.Feed(raw, static_cast<int>(got));
        return 0;
      }
      if (errno == EINTR) continue;
      return errno == EAGAIN ? 0 : errno;
    }
  }

  // Waits through the clock for room until the deadline: ETIME when it passed, EIO when the
  // line hung up or failed, ECANCELED at a stop, which ends the wait at once.
  int wait_writable(std::int64_t deadline) {
    for (;;) {
      const int output[] = {fd_};
      const int ready = clock_.WaitUntil({}, output, deadline);
      if (ready < 0) return errno;
      if (ready == 0) return ETIME;
      pollfd device{fd_, POLLOUT, 0};
      if (::poll(&device, 1, 0) > 0) return (device.revents & POLLOUT) ? 0 : EIO;
      if (stop_signal_received()) return ECANCELED;
    }
  }

  WaitClock& clock_;
  int fd_ = -1;
  SerialMarkDecoder marked_input_;
  SerialErrorReport error_report_;
  bool parity_checked_ = false;
  std::unique_ptr<ModemChangeWatch> modem_watch_;
  std::unique_ptr<GoneWatch> gone_watch_;
  bool no_modem_lines_ = false;
};

}  // namespace

std::unique_ptr<SerialDevice> make_serial_device() {
  return make_serial_device_on(system_wait_clock());
}

std::unique_ptr<SerialDevice> make_serial_device_on(WaitClock& clock) {
  return std::make_unique<PosixSerialDevice>(clock);
}
