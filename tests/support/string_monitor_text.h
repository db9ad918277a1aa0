#pragma once

#include <string>

#include "units/monitor_text.h"

// A monitor renderer's output kept as text, a new line as CR LF.
struct StringMonitorText : MonitorText {
  void write(const char* piece) override { text += piece; }
  void writeln() override { text += "\r\n"; }
  std::string text;
};
