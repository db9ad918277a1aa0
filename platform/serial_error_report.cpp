#include "platform/serial_error_report.h"

#include "platform/serial_device.h"

void SerialErrorReport::Start(const SerialErrorCounters& now) { reported_ = named_ = now; }

std::uint32_t SerialErrorReport::Next(SerialMarkDecoder::Mark mark, const SerialErrorCounters& now,
                                      bool parity_checked) {
  std::uint32_t bits = 0;
  if (mark == SerialMarkDecoder::Mark::line_break) bits |= CE_BREAK;
  if (mark == SerialMarkDecoder::Mark::character_error) {
    bits |= NameCharacterError(now, parity_checked);
  }
  if (now.buffer_overrun != reported_.buffer_overrun) bits |= CE_RXOVER;
  if (now.overrun != reported_.overrun) bits |= CE_OVERRUN;
  reported_.buffer_overrun = now.buffer_overrun;
  reported_.overrun = now.overrun;
  return bits;
}

// Each kind whose counter is ahead of the marks it named names this one, one count each: the
// driver counts an error before it marks it, so its count is there when the mark is read.
// Named by no counter (a driver without them), a character error on a line without parity can
// only be a frame error.
std::uint32_t SerialErrorReport::NameCharacterError(const SerialErrorCounters& now,
                                                    bool parity_checked) {
  std::uint32_t bits = 0;
  if (now.frame != named_.frame) {
    bits |= CE_FRAME;
    ++named_.frame;
  }
  if (now.parity != named_.parity) {
    bits |= CE_RXPARITY;
    ++named_.parity;
  }
  if (bits != 0) return bits;
  return parity_checked ? CE_FRAME | CE_RXPARITY : CE_FRAME;
}
