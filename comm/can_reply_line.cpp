/*
 * Collects one reply line, judging after each byte whether it has ended.
 */
#include "comm/can_reply_line.h"

CanReplyLine::Step CanReplyLine::Feed(char byte) {
  if (length == max_bytes) return Step::too_long;
  text[length++] = byte;
  text[length] = '\0';
  // Checked before the length, so an LF as 36th byte still completes the line.
  if (byte == '\n') return length == 1 ? Step::first_byte_lf : Step::line_complete;
  return length == max_bytes ? Step::too_long : Step::need_more;
}
