#include "comm/kcan_cs.h"

#include <cstring>

#include "comm/section_hold.h"
#include "protocol/cs_telegram.h"
#include "protocol/day_time.h"

inline namespace QUENDEL_VARIANT {

namespace {

// More idle polls than this with part of a telegram in the line drop that part.
constexpr std::int32_t idle_poll_limit = 200;

}  // namespace

KCanCS::KCanCS() = default;

KCanCS::KCanCS(std::unique_ptr<SerialDevice> device) : KCanCommDriver(std::move(device)) {}

KCanCS::~KCanCS() = default;

bool KCanCS::Init(const char* device_name) {
  ClearLine();
  CheckLeadingCR = false;
  idle_polls_ = 0;

  SetBaudrate(cs_line_baudrate);
  SetStopBits(cs_line_stop_bits);
  SetParity(cs_line_parity);
  SetDTR(0);
  SetRTS(true);
  SetRtsFlowControl(false);

  SetPortName(device_name);
  // InitCOM is also true when it opened nothing (no name, no port number) or closed the port
  // again over refused settings; either way there is no telegram line.
  return InitCOM() && CanDriverPort::IsOpen();
}

bool KCanCS::ReceiveTelegram(std::uint8_t telegram[12]) {
  for (;;) {
    const std::int32_t result = ReadChar();
    if (result == read_nothing_waiting) break;
    if (result > read_nothing_waiting) {
      ClearLine();
      continue;
    }
    if (TakeGroup(telegram) && cs_checksum_ok(telegram)) return true;
  }

  CountIdlePoll();
  SectionHold hold(receive_lock_);
  if (!hold.held()) return false;
  if (idle_polls_ > idle_poll_limit) ClearLine();
  if (LineLength() == 0) idle_polls_ = 0;
  return false;
}

void KCanCS::CountIdlePoll() {
  if (PollsIdle()) {
    ++idle_polls_;
    IdlePause();
    return;
  }
  // An idle poll stands for a millisecond: waiting, the polls count the milliseconds since
  // the first idle call with a half line.
  if (idle_polls_ == 0) idle_since_ = Clock().TickMs();
  IdlePause();
  const std::int32_t idle_ms = IdleMs();
  idle_polls_ = idle_ms > 0 ? idle_ms : 1;
}

std::int32_t KCanCS::IdleMs() const {
  return static_cast<std::int32_t>(Clock().TickMs() - idle_since_);
}

std::int32_t KCanCS::IdleDueMs() {
  const std::int32_t stale_due = KCanCommDriver::IdleDueMs();
  if (stale_due < 0) return stale_due;
  const std::int32_t idle_ms = idle_polls_ == 0 ? 0 : IdleMs();
  // The half line goes with more than idle_poll_limit polls, idle_poll_limit + 1 ms.
  const std::int32_t polls_left = idle_poll_limit + 1 - idle_ms;
  const std::int32_t polls_due = polls_left > 0 ? polls_left : 0;
  return stale_due < polls_due ? stale_due : polls_due;
}

// Telegram boundaries come from the count alone: every 12 characters are one group, whatever
// their sum. The sending thread may clear the line at any moment, so it is read under the lock.
bool KCanCS::TakeGroup(std::uint8_t telegram[12]) {
  SectionHold hold(receive_lock_);
  if (!hold.held()) return false;
  if (CheckLeadingCR && LineLength() == 1 && Line()[0] != 0x0D) {
    ClearLine();
    return false;
  }
  if (LineLength() < cs_telegram_size) return false;
  std::memcpy(telegram, Line(), cs_telegram_size);
  ClearLine();
  return true;
}

bool KCanCS::Receive(KCanFrame& frame) {
  std::uint8_t telegram[cs_telegram_size];
  if (!ReceiveTelegram(telegram)) return false;
  // cs_to_frame checks the sum too; a telegram it refuses still counts as received.
  if (cs_to_frame(telegram, frame)) {
    now_day_ms(frame.day, frame.ms);
  } else {
    frame.len = 0;
  }
  return true;
}

bool KCanCS::Send(const KCanFrame& frame) {
  std::uint8_t telegram[cs_telegram_size];
  if (!frame_to_cs(frame, telegram)) return false;
  return SendTelegram(telegram);
}

bool KCanCS::SendTelegram(const std::uint8_t telegram[12]) {
  const bool written = WriteBufferToCOM(telegram, cs_telegram_size);
  ClearLine();
  return written;
}

}  // namespace QUENDEL_VARIANT
