/*
 * Stands in for a device's wait for line events by comparing the modem lines with those at arming
 * and collecting line errors in between; Arm starts a wait, and the first Look with a watched
 * event ends it.
 */
#include "units/line_event_watch.h"

#include "platform/serial_device.h"

namespace {

// The index is the event's bit number, so the order matters: 0x05 gives EV_BREAK | EV_DSR.
constexpr std::uint32_t event_bit_of[] = {EV_BREAK, EV_CTS, EV_DSR, EV_ERR, EV_RING, EV_RLSD};

}  // namespace

std::uint32_t line_event_bits(std::uint8_t events) {
  std::uint32_t bits = 0;
  for (unsigned element = 0; element < sizeof event_bit_of / sizeof event_bit_of[0]; ++element) {
    if ((events & (1u << element)) != 0) bits |= event_bit_of[element];
  }
  return bits;
}

void LineEventWatch::Arm(std::uint32_t event_bits, std::uint32_t modem_lines) {
  armed_ = true;
  watched_ = event_bits;
  modem_lines_ = modem_lines;
  occurred_ = 0;
}

void LineEventWatch::NoteLineErrors(std::uint32_t line_errors) {
  if (!armed_) return;
  if ((line_errors & CE_BREAK) != 0) occurred_ |= EV_BREAK;
  if ((line_errors & (CE_FRAME | CE_OVERRUN | CE_RXPARITY)) != 0) occurred_ |= EV_ERR;
}

std::uint32_t LineEventWatch::Look(std::uint32_t modem_lines) {
  if (!armed_) return 0;
  std::uint32_t changed = modem_lines ^ modem_lines_;
  std::uint32_t events = occurred_;
  if ((changed & MS_CTS_ON) != 0) events |= EV_CTS;
  if ((changed & MS_DSR_ON) != 0) events |= EV_DSR;
  if ((changed & MS_RLSD_ON) != 0) events |= EV_RLSD;
  // The extra mask keeps only a ring line that is on now, not one that went off.
  if ((changed & modem_lines & MS_RING_ON) != 0) events |= EV_RING;
  events &= watched_;
  if (events != 0) armed_ = false;
  return events;
}
