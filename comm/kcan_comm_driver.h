#pragma once

#include <cstdint>
#include <memory>

#include "comm/can_driver_port.h"
#include "comm/kcan_driver.h"
#include "comm/kcritical_section.h"
#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// The line clock at unix_ms milliseconds since 1970: (seconds modulo 1,000,000) * 1000 plus
// the milliseconds of the second; wraps every 1,000,000 seconds.
std::int32_t line_clock_at(std::int64_t unix_ms);

// A CAN driver on a serial port. Gathers the port's characters into a line of at most 126
// characters; a character more than 50 ms after the previous one starts a new line.
class KCanCommDriver : public CanDriverPort, public KCanDriver {
 public:
  KCanCommDriver();
  // Reaches the port through this device (tests put a scripted one here).
  explicit KCanCommDriver(std::unique_ptr<SerialDevice> device);
  ~KCanCommDriver() override;

  std::int32_t Close() override;
  bool IsOpen() override;
  std::int32_t Spare() override;
  bool Send(const KCanFrame& frame) override;
  bool SendTelegram(const std::uint8_t telegram[12]) override;

  // One character read result: 0..255 a character (already appended to the line), 4096
  // nothing waiting, 0x1000 with the line-error bits, 8192 the line overflowed.
  std::int32_t ReadChar();

  // The line as gathered so far; the receive lock guards it against a sending thread.
  std::int32_t LineLength() const { return line_length_; }
  const char* Line() const { return line_; }
  // Empties the line under the receive lock.
  void ClearLine();
  // Makes the line this one character, under the receive lock.
  void StartLine(char c);

  // Gives the device name to the port and to KCanDriver::Init; a name "com<n>" also sets
  // the port number (one outside 0..15 is refused by the port and never wraps into it).
  void SetPortName(const char* device_name);

  // The line clock, the pauses and the waits for input go through this clock.
  void SetClock(WaitClock& clock) override;
  void Pause(int ms);

  void SetIdleMode(IdleMode mode, int wake_fd = -1) override;
  // Milliseconds until the line's next time rule falls due, -1 when none will: a half line
  // goes stale after the gap limit. For a caller that waits on the port itself.
  virtual std::int32_t IdleDueMs();

  static constexpr std::int32_t line_capacity = 126;

 protected:
  // Whether a read that finds nothing pauses about 1 ms, for a caller that polls: in sleep
  // mode, and on a port without a descriptor to wait on.
  bool PollsIdle() const;
  // How a read that found nothing passes the time: a 1 ms pause when it polls, else (wait
  // mode) a wait for input, the wake descriptor or IdleDueMs, or (none mode) nothing.
  void IdlePause();
  // Whether the reader was told to end: the wake descriptor is readable. For a read-on loop
  // that pauses between characters, which the line could otherwise keep busy for ever.
  bool ReaderToldToEnd() const;

  WaitClock& Clock() const { return *clock_; }

  KCriticalSection receive_lock_;

 private:
  std::int32_t LineClock() const;
  // Milliseconds on the line clock since the last character was put into the line.
  std::int32_t GapSince(std::int32_t now) const;

  std::int32_t gap_limit_ = 50;
  std::int32_t last_char_time_ = 0;
  std::int32_t line_length_ = 0;
  char line_[128] = {};
  WaitClock* clock_ = &system_wait_clock();
  IdleMode idle_mode_ = IdleMode::sleep;
  int wake_fd_ = -1;
  // Whether the last wait ended on the port and a read since found something: a port that
  // reports input it does not give (a hung-up line) is polled instead of waited on.
  bool port_woke_ = false;
  bool input_seen_ = false;
};

}  // namespace QUENDEL_VARIANT
