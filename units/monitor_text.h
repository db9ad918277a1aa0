#pragma once

#include <cstdint>

// Where a monitor's renderer puts its text: the monitor window, or a test's string.
class MonitorText {
 public:
  virtual ~MonitorText() = default;
  virtual void write(const char* text) = 0;
  virtual void writeln() = 0;
};

// Renders an open, close or control-event code; false (and nothing written) for any other
// kind. A break shows as " <Break>" only with show_break.
bool render_port_event(std::uint32_t code, std::int32_t com_port_nr, bool show_break,
                       MonitorText& out);

// The serial port monitor's text of one code: port events, line errors with the names of
// their bits, data bytes as a blank (sent) or a full stop (received) and two upper-case
// hexadecimal digits.
void render_comm_code(std::uint32_t code, std::int32_t com_port_nr, MonitorText& out);
