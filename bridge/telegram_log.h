#pragma once

#include <cstdint>
#include <cstdio>

#include "protocol/build_variant.h"
#include "protocol/kcan_frame.h"

inline namespace QUENDEL_VARIANT {

// The telegram log, null while closed.
extern FILE* log_file;

// Opens the log (append, lines end with LF) unless one is open, or closes it.
void set_log_file(bool open, const char* path);

// Prints `text` on the console and, when with_log and a log is open, into the log.
void print_bridge_line(const char* text, bool with_log);

// "send:"/"recv:" and the 12 bytes, into the log only.
void log_cs_bytes(bool send, const std::uint8_t telegram[12]);
// "Elster %3.3x.%4.4x.%4.4x: %s" for a frame whose index is known; nothing otherwise.
void print_elster_frame(const KCanFrame& frame);
void print_elster_cs(const std::uint8_t telegram[12]);
void log_send_cs(const std::uint8_t telegram[12]);
void log_recv_cs(const std::uint8_t telegram[12]);

// load_scan_table with its "Tabelle ... geladen" line.
bool load_scan_table_verbose(const char* file_name);

// A debug hook at the loop's turning points; prints nothing.
void trace(const char* text);

}  // namespace QUENDEL_VARIANT
