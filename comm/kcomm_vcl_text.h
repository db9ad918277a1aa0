#pragma once

#include <cstdint>

#include "units/monitor_text.h"

// How the CAN drivers' monitor shows a data byte; with all three false a printable byte
// (0x21..0x7E) shows as itself and any other as "<%d>".
struct VclByteForm {
  bool ShowCrLf = false;     // CR and LF as themselves
  bool ShowHex = false;      // "%2.2x"
  bool ShowDecimal = false;  // "<%d>" for every byte
};

// The CAN drivers' monitor text of one code: port events without the break, line errors by
// their lower-case number only, data bytes as characters.
void render_vcl_code(std::uint32_t code, std::int32_t com_port_nr, const VclByteForm& form,
                     MonitorText& out);
