#include "comm/kcan_comm_driver.h"

#include <cstring>
#include <utility>

#include "comm/section_hold.h"
#include "protocol/number_parse.h"

inline namespace QUENDEL_VARIANT {

namespace {

constexpr std::int32_t clock_wrap_ms = 1'000'000'000;

// The port number after a "com" name: -1 when no number follows, 16 (which the port refuses)
// for one outside 0..15.
std::int32_t com_port_number(const char* name) {
  if (std::strncmp(name, "com", 3) != 0) return -1;
  const char* cursor = name + 3;
  std::int64_t number = 0;
  if (!parse_int64(cursor, number)) return -1;
  if (number < 0 || number > 15) return 16;
  return static_cast<std::int32_t>(number);
}

}  // namespace

std::int32_t line_clock_at(std::int64_t unix_ms) {
  const std::int64_t seconds = unix_ms / 1000;
  return static_cast<std::int32_t>((seconds % 1'000'000) * 1000 + unix_ms % 1000);
}

KCanCommDriver::KCanCommDriver() = default;

KCanCommDriver::KCanCommDriver(std::unique_ptr<SerialDevice> device)
    : CanDriverPort(std::move(device)) {}

KCanCommDriver::~KCanCommDriver() { KCanCommDriver::Close(); }

std::int32_t KCanCommDriver::Close() {
  ExitCOM();
  return 0;
}

bool KCanCommDriver::IsOpen() { return CanDriverPort::IsOpen(); }

std::int32_t KCanCommDriver::Spare() { return 0; }

bool KCanCommDriver::Send(const KCanFrame&) { return false; }

bool KCanCommDriver::SendTelegram(const std::uint8_t[12]) { return false; }

std::int32_t KCanCommDriver::ReadChar() {
  const std::int32_t result = ReadFromCOM();
  if (result != read_nothing_waiting) input_seen_ = true;
  if (result > read_nothing_waiting) {
    ClearLine();
    return result;
  }
  bool line_empty = true;
  {
    SectionHold hold(receive_lock_);
    if (hold.held()) line_empty = line_length_ == 0;
  }
  if (result == read_nothing_waiting && line_empty) {
    // A caller that waits does so once, in its own idle pause.
    if (PollsIdle()) Pause(1);
    return read_nothing_waiting;
  }

  SectionHold hold(receive_lock_);
  if (!hold.held()) return result;
  const std::int32_t now = LineClock();
  if (GapSince(now) > gap_limit_) ClearLine();
  // A half line that went stale is gone now; an idle read does not sleep here.
  if (result == read_nothing_waiting) return read_nothing_waiting;
  if (line_length_ >= line_capacity) {
    ClearLine();
    return read_line_too_long;
  }
  line_[line_length_++] = static_cast<char>(result & 0xFF);
  line_[line_length_] = '\0';
  last_char_time_ = now;
  return result;
}

void KCanCommDriver::ClearLine() {
  SectionHold hold(receive_lock_);
  if (!hold.held()) return;
  line_length_ = 0;
  line_[0] = '\0';
}

void KCanCommDriver::StartLine(char c) {
  SectionHold hold(receive_lock_);
  if (!hold.held()) return;
  line_[0] = c;
  line_[1] = '\0';
  line_length_ = 1;
}

std::int32_t KCanCommDriver::LineClock() const { return line_clock_at(clock_->WallMs()); }

std::int32_t KCanCommDriver::GapSince(std::int32_t now) const {
  std::int32_t gap = now - last_char_time_;
  if (gap < 0) gap += clock_wrap_ms;
  return gap;
}

void KCanCommDriver::SetClock(WaitClock& clock) { clock_ = &clock; }

void KCanCommDriver::SetIdleMode(IdleMode mode, int wake_fd) {
  idle_mode_ = mode;
  wake_fd_ = wake_fd;
}

bool KCanCommDriver::PollsIdle() const { return idle_mode_ == IdleMode::sleep || InputFd() < 0; }

std::int32_t KCanCommDriver::IdleDueMs() {
  SectionHold hold(receive_lock_);
  if (!hold.held() || line_length_ == 0) return -1;
  // The line is cleared once the gap is over the limit, at the read after that.
  const std::int32_t due = gap_limit_ + 1 - GapSince(LineClock());
  return due > 0 ? due : 0;
}

void KCanCommDriver::IdlePause() {
  if (PollsIdle() || (port_woke_ && !input_seen_)) {
    port_woke_ = false;
    Pause(1);
    return;
  }
  if (idle_mode_ == IdleMode::none) return;
  const int fds[] = {InputFd(), wake_fd_};
  // The wake descriptor ends the reading altogether, so readiness (or a failed wait) is the
  // port's.
  port_woke_ = clock_->Wait(fds, {}, IdleDueMs()) != 0;
  input_seen_ = false;
}

bool KCanCommDriver::ReaderToldToEnd() const { return clock_->Readable(wake_fd_); }

void KCanCommDriver::Pause(int ms) { clock_->Sleep(ms); }

void KCanCommDriver::SetPortName(const char* device_name) {
  SetDeviceName(device_name);
  KCanDriver::Init(device_name);
  const std::int32_t port_number = com_port_number(KCanDriver::DeviceName);
  if (port_number >= 0) SetComPortNr(port_number);
}

}  // namespace QUENDEL_VARIANT
