/*
 * Moves traffic both ways between the CAN side and ComfortSoft, one frame and one telegram per
 * pass at most. Frames are converted to telegrams and written out; telegrams are sorted by
 * comfortsoft_request_kind and either answered here or sent on as frames. Both directions
 * overwrite the same frame_ and telegram_, so neither step may rely on what the other left there.
 */
#include "tools/frameferry/frame_relay.h"

#include <cstdio>

#include "protocol/cs_telegram.h"
#include "protocol/day_time.h"
#include "protocol/scan_table.h"

ComfortSoftRequest comfortsoft_request_kind(const std::uint8_t telegram[12]) {
  if (cs_is_init(telegram)) return ComfortSoftRequest::identification;
  // With type 1 and byte 4 at 3, byte 2 at 0 needs 0xFA in byte 5 to be a read; with byte 2 at 1,
  // byte 5 may be anything.
  if (telegram[3] == 1 && telegram[4] < 16 && (telegram[5] == 0xFA || telegram[2] != 0))
    return ComfortSoftRequest::read;
  return ComfortSoftRequest::other;
}

void cs_ack_kennwort(std::uint8_t telegram[12], std::uint16_t kennwort) {
  cs_ack_value(telegram, kennwort);
}

FrameRelay::FrameRelay(KCanServer& can_side, KCanCS& comfortsoft, bool trace, bool print_only)
    : can_side_(can_side), comfortsoft_(comfortsoft), trace_(trace), print_only_(print_only) {}

bool FrameRelay::Pass() {
  const bool forwarded = ForwardFrame();
  // Both steps run before their results are joined; calling them inside the || would skip the
  // telegram whenever a frame was forwarded. A print-only relay never touches the port.
  const bool took_telegram = !print_only_ && HandleTelegram();
  return forwarded || took_telegram;
}

bool FrameRelay::ForwardFrame() {
  frame_.Clear();
  if (!can_side_.GetFrame(frame_)) return false;
  // Frames of any length or id go on; ComfortSoft sorts them out.
  frame_to_cs(frame_, telegram_);
  if (trace_ || print_only_) frame_.Print();
  if (print_only_) {
    PrintTelegram();
  } else {
    // A plain write: SendTelegram would also empty the receive line and so lose a request
    // that ComfortSoft is half-way through sending.
    comfortsoft_.WriteBufferToCOM(telegram_, cs_telegram_size);
  }
  return true;
}

bool FrameRelay::HandleTelegram() {
  if (!comfortsoft_.ReceiveTelegram(telegram_)) return false;
  // A telegram that gives no frame is dropped unanswered, yet counts as work because it was taken
  // from the port.
  if (!cs_to_frame(telegram_, frame_)) return true;
  now_day_ms(frame_.day, frame_.ms);

  switch (comfortsoft_request_kind(telegram_)) {
    case ComfortSoftRequest::identification:
      cs_ack_kennwort(telegram_, scan_kennwort);
      comfortsoft_.SendTelegram(telegram_);
      break;
    case ComfortSoftRequest::read:
      if (can_side_.Send(frame_) && trace_) frame_.Print();
      break;
    case ComfortSoftRequest::other:
      if (!trace_) {
        std::printf("no answer> ");
        frame_.Print();
      }
      // The acknowledgement is built in place over the request, which is no longer needed.
      cs_ack(telegram_, false);
      comfortsoft_.SendTelegram(telegram_);
      break;
  }
  return true;
}

void FrameRelay::PrintTelegram() const {
  for (std::uint8_t byte : telegram_) std::printf("%2.2x", byte);
  std::printf("\n");
}
