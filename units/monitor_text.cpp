/*
 * Turns monitor codes into the text a monitor shows. render_comm_code offers each code to
 * render_port_event first, and what that declines is rendered as a line error or a data byte.
 * Nothing is kept between calls; the pieces of text go straight to the caller's MonitorText.
 */
#include "units/monitor_text.h"

#include <cstdio>

#include "platform/monitor_code.h"
#include "platform/serial_device.h"

namespace {

constexpr std::uint32_t value_mask = 0xFFFFF;

// Writes a control event's text; a value without one writes nothing.
void render_control(std::uint32_t value, bool show_break, MonitorText& out) {
  char text[32];
  switch (value) {
    case monitor_rts | 0:
      out.write(" <rts false>");
      return;
    case monitor_rts | 1:
      out.write(" <rts true>");
      return;
    case monitor_dtr | 0:
      out.write(" <dtr false>");
      return;
    case monitor_dtr | 1:
      out.write(" <dtr true>");
      return;
    case monitor_break:
      if (show_break) out.write(" <Break>");
      return;
    default:
      break;
  }
  // The nested choice relies on the constants rising from stop bits over parity and data bits to
  // break. SetBits(8) leaves 8 in the low four bits, which shows as " <bits8>".
  if (value >= monitor_stop_bits && value < monitor_break) {
    const char* setting = value < monitor_parity      ? "stopbits"
                          : value < monitor_data_bits ? "parity"
                                                      : "bits";
    std::snprintf(text, sizeof text, " <%s%u>", setting, value & 15);
    out.write(text);
  } else if (value >= monitor_delay && value < 2 * monitor_delay) {
    std::snprintf(text, sizeof text, " <delay %u>", value & 0xFFFF);
    out.write(text);
  }
}

// The names begin with a blank so that several can follow each other without a separator.
struct LineErrorName {
  std::uint32_t bit;
  const char* name;
};

constexpr LineErrorName line_error_names[] = {
    {CE_RXOVER, " RXOVER"}, {CE_OVERRUN, " OVERRUN"}, {CE_RXPARITY, " RXPARITY"},
    {CE_FRAME, " FRAME"},   {CE_BREAK, " BREAK"},     {CE_TXFULL, " TXFULL"},
};

}  // namespace

bool render_port_event(std::uint32_t code, std::int32_t com_port_nr, bool show_break,
                       MonitorText& out) {
  char text[48];
  std::uint32_t value = code & value_mask;
  // A kind counts only with all its bits set, and a code that fits several is taken as the first:
  // close, then open, then control.
  if ((code & monitor_close) == monitor_close) {
    std::snprintf(text, sizeof text, " <close %u>", value);
    out.write(text);
    out.writeln();
  } else if ((code & monitor_open) == monitor_open) {
    std::snprintf(text, sizeof text, " <open %u / COM%d>", value, com_port_nr);
    out.write(text);
    if (value != 0) out.writeln();
  } else if ((code & monitor_control) == monitor_control) {
    render_control(value, show_break, out);
  } else {
    return false;
  }
  return true;
}

void render_comm_code(std::uint32_t code, std::int32_t com_port_nr, MonitorText& out) {
  if (render_port_event(code, com_port_nr, true, out)) return;
  char text[32];
  if ((code & monitor_line_error) != 0) {
    std::uint32_t errors = code & 0xFFFF;
    std::snprintf(text, sizeof text, "<err 0x%X:", errors);
    out.write(text);
    // Several bits may be set: parity and framing together add " RXPARITY FRAME", while a bit
    // without a name shows in the hexadecimal number alone.
    for (const auto& [bit, name] : line_error_names) {
      if ((errors & bit) != 0) out.write(name);
    }
    out.write(">");
    out.writeln();
    return;
  }
  std::snprintf(text, sizeof text, "%c%2.2X", monitor_byte_mark(code), code & 0xFF);
  out.write(text);
}
