/*
 * Turns one monitor code into text on a MonitorText. render_port_event gets the first try; a code
 * it does not take becomes a line error with its low 16 bits in hex, or else a mark followed by
 * the low byte in the form asked for.
 */
#include "comm/kcomm_vcl_text.h"

#include <cstdio>

#include "platform/monitor_code.h"

namespace {

// The order of the tests is the precedence: ShowCrLf beats ShowHex, which beats ShowDecimal. With
// ShowCrLf off, LF gives "0a" in hex and "<10>" otherwise.
void render_byte(std::uint8_t byte, const VclByteForm& form, char (&text)[16]) {
  if ((byte == '\r' || byte == '\n') && form.ShowCrLf) {
    text[0] = static_cast<char>(byte);
    text[1] = '\0';
  } else if (form.ShowHex) {
    std::snprintf(text, sizeof text, "%2.2x", byte);
  } else if (byte <= 0x20 || byte >= 0x7F || form.ShowDecimal) {
    std::snprintf(text, sizeof text, "<%d>", byte);
  } else {
    text[0] = static_cast<char>(byte);
    text[1] = '\0';
  }
}

}  // namespace

void render_vcl_code(std::uint32_t code, std::int32_t com_port_nr, const VclByteForm& form,
                     MonitorText& out) {
  if (render_port_event(code, com_port_nr, false, out)) return;
  char text[16];
  if ((code & monitor_line_error) != 0) {
    std::snprintf(text, sizeof text, "<err 0x%x:", code & 0xFFFF);
    out.write(text);
    out.write(">");
    out.writeln();
    return;
  }
  const char mark[2] = {monitor_byte_mark(code), '\0'};
  out.write(mark);
  render_byte(static_cast<std::uint8_t>(code & 0xFF), form, text);
  out.write(text);
}
