#include "comm/kcan232.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "comm/section_hold.h"
#include "protocol/day_time.h"
#include "protocol/slcan.h"

inline namespace QUENDEL_VARIANT {

namespace {

// The set-up sent after the port opens, piece by piece up to each CR: an empty command that
// ends a half-typed one, close the channel, received frames sent unasked, the version query,
// 20 kbit/s, open the channel.
constexpr const char* setup_text = "\rC\rX1\rV\rS1\rO\r";
constexpr int setup_pause_ms = 100;
// What the simulated adapter answers to a version query.
constexpr const char* version_reply = "V1324\r";
constexpr int version_reply_pause_ms = 10;
constexpr char carriage_return = 0x0D;

// Adapters write lines whole: a begun frame line's rest is on its way; other half lines go.
bool survives_send(const char* line) { return slcan_is_frame_letter(line[0]); }

bool write_text(KComm& port, const char* text, std::size_t length) {
  return port.WriteBufferToCOM(reinterpret_cast<const std::uint8_t*>(text),
                               static_cast<std::int32_t>(length));
}

}  // namespace

KCan232::KCan232() = default;

KCan232::KCan232(std::unique_ptr<SerialDevice> device) : KCanCommDriver(std::move(device)) {}

KCan232::~KCan232() = default;

bool KCan232::Init(const char* device_name) {
  ClearLine();
  {
    SectionHold hold(receive_lock_);
    if (hold.held()) awaiting_ack_ = false;
  }
  SetBaudrate(115200);
  SetStopBits(1);
  SetParity(0);
  SetDTR(1);
  SetRTS(true);
  SetRtsFlowControl(false);

  SetPortName(device_name);

  if (!InitCOM() || !CanDriverPort::IsOpen()) return false;
  if (Simulation) return true;

  // Each set-up command goes out with its CR; the adapter's answers are dropped by Receive.
  const char* piece = setup_text;
  while (*piece != '\0') {
    const char* end = std::strchr(piece, carriage_return);
    const std::size_t length = end ? static_cast<std::size_t>(end - piece) + 1 : std::strlen(piece);
    write_text(*this, piece, length);
    Pause(setup_pause_ms);
    piece += length;
  }
  return true;
}

bool KCan232::Receive(KCanFrame& frame) {
  for (;;) {
    const std::int32_t result = ReadChar();
    if (result == read_nothing_waiting) {
      IdlePause();
      return false;
    }
    if (result > read_nothing_waiting) continue;

    const char c = static_cast<char>(result);
    if (c == slcan_refusal) {
      SectionHold hold(receive_lock_);
      if (hold.held()) awaiting_ack_ = false;
    } else if (slcan_is_frame_letter(c)) {
      StartLine(c);
    } else if (slcan_is_acknowledgement_letter(c)) {
      TakeAcknowledgementLetter(c);
    } else if (c == 'V' && Simulation) {
      AnswerVersion();
      // The answer's pause lets a host that keeps asking outrun this loop: a stop ends it.
      if (ReaderToldToEnd()) return false;
    } else if (c == carriage_return) {
      if (TakeLine(frame)) return true;
    }
  }
}

void KCan232::AnswerVersion() {
  ClearLine();
  {
    SectionHold hold(write_lock_);
    if (hold.held()) write_text(*this, version_reply, std::strlen(version_reply));
  }
  Pause(version_reply_pause_ms);
}

void KCan232::TakeAcknowledgementLetter(char c) {
  SectionHold hold(receive_lock_);
  if (hold.held() && awaiting_ack_) StartLine(c);
}

bool KCan232::TakeLine(KCanFrame& frame) {
  char line[line_capacity + 2];
  {
    SectionHold hold(receive_lock_);
    if (!hold.held()) return false;
    const std::int32_t length = LineLength();
    const char* text = Line();
    if (length == 2 && slcan_is_acknowledgement_letter(text[0]) && awaiting_ack_) {
      ClearLine();
      awaiting_ack_ = false;
      frame = last_sent_;
      return true;
    }
    if (length <= 2) {
      ClearLine();
      return false;
    }
    std::memcpy(line, text, static_cast<std::size_t>(length));
    line[length - 1] = '\0';  // the CR
    ClearLine();
  }

  char text31[32];
  copy_text31(text31, line);
  KCanFrame received;
  if (!slcan_parse(text31, received)) return false;
  now_day_ms(received.day, received.ms);
  if (Trace && Simulation) {
    char time_text[64];
    received.FormatTime(time_text, sizeof time_text);
    std::printf("recv: %s %s\n", time_text, line);
  }
  frame = received;
  return true;
}

bool KCan232::Send(const KCanFrame& frame) {
  {
    SectionHold hold(receive_lock_);
    if (hold.held()) awaiting_ack_ = false;
  }
  char text[32] = "";
  if (!slcan_format(text, frame)) return false;

  KCanFrame stamped = frame;
  {
    SectionHold write_hold(write_lock_);
    if (!write_hold.held()) return false;
    if (!write_text(*this, text, std::strlen(text))) return false;
    now_day_ms(stamped.day, stamped.ms);
    {
      SectionHold hold(receive_lock_);
      if (hold.held()) {
        if (!survives_send(Line())) ClearLine();
        last_sent_ = stamped;
        awaiting_ack_ = true;
      }
    }
    if (!write_text(*this, "\r", 1)) {
      SectionHold hold(receive_lock_);
      if (hold.held()) awaiting_ack_ = false;
      return false;
    }
  }
  if (Trace && Simulation) {
    char time_text[64];
    stamped.FormatTime(time_text, sizeof time_text);
    std::printf("send: %s %s\n", time_text, text);
  }
  return true;
}

bool KCan232::SendTelegram(const std::uint8_t[12]) { return false; }

}  // namespace QUENDEL_VARIANT
