// Bytes from a CAN server, taken as the link takes them: the reply-line
// decoder one byte at a time, then hex_to_cs with checksum completion.
#include "comm/can_reply_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "protocol/cs_telegram.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CanReplyLine line;
  CanReplyLine::Step step = CanReplyLine::Step::need_more;
  size_t taken = 0;
  while (taken < size && step == CanReplyLine::Step::need_more) {
    step = line.Feed(static_cast<char>(data[taken++]));
  }
  check(taken <= CanReplyLine::max_bytes);
  check(line.length == static_cast<int>(taken));
  check(line.text[line.length] == '\0');
  check(step != CanReplyLine::Step::too_long || line.length == CanReplyLine::max_bytes);
  check(step != CanReplyLine::Step::first_byte_lf || line.length == 1);
  if (step != CanReplyLine::Step::line_complete) return 0;
  check(line.length >= 2 && line.text[line.length - 1] == '\n');
  check(std::memchr(line.text, '\n', static_cast<size_t>(line.length - 1)) == nullptr);

  uint8_t reply[12];
  if (!hex_to_cs(reply, line.text, true)) return 0;
  // Without completion the parse fails only when ten bytes were given; then
  // the completed reply must carry its own sum over the same ten bytes.
  uint8_t strict[12];
  if (!hex_to_cs(strict, line.text, false)) {
    check(cs_checksum_ok(reply));
    check(std::memcmp(reply, strict, 10) == 0);
  } else {
    check(std::memcmp(reply, strict, 12) == 0);
  }
  return 0;
}
