/*
 * Writes bridge traffic as text to the console, the log file or both. The frame and telegram
 * printers build a line and hand it to print_bridge_line, while log_cs_bytes writes to the file
 * alone. They share log_file, so text reaches the file only between an opening and a closing call
 * of set_log_file.
 */
#include "bridge/telegram_log.h"

#include <cstring>

#include "platform/file_access.h"
#include "protocol/cs_telegram.h"
#include "protocol/elster_table.h"
#include "protocol/scan_table.h"

inline namespace QUENDEL_VARIANT {

FILE* log_file = nullptr;

void set_log_file(bool open, const char* path) {
  if (!open) {
    if (log_file != nullptr) std::fclose(log_file);
    // The null pointer is what keeps later writers off the closed stream.
    log_file = nullptr;
    return;
  }
  // An open log is kept even when path names another file; it must be closed first to switch.
  if (log_file != nullptr) return;
  log_file = open_log_to_append(file_path_for(path));
  if (log_file == nullptr) {
    std::printf("Log-File \"%s\" konnte nicht geoeffnet werden.\n", path);
  }
}

void print_bridge_line(const char* text, bool with_log) {
  std::printf("%s", text);
  if (with_log && log_file != nullptr) std::fputs(text, log_file);
}

void log_cs_bytes(bool send, const std::uint8_t telegram[12]) {
  if (log_file == nullptr) return;
  char line[80];
  int length = std::snprintf(line, sizeof line, "%s", send ? "send:" : "recv:");
  for (int i = 0; i < cs_telegram_size; ++i) {
    // length is the offset of the next piece: 5 characters plus 12 times 3 make 41, well within
    // the 80.
    length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length), " %2.2x",
                            telegram[i]);
  }
  std::fprintf(log_file, "%s\n", line);
}

void print_elster_frame(const KCanFrame& frame) {
  char text[elster_frame_text_size];
  if (!format_elster_frame(frame, text, sizeof text)) return;
  char line[128];
  std::snprintf(line, sizeof line, "Elster %3.3x.%4.4x.%4.4x: %s\n", frame.id,
                frame.GetElsterIndex(), frame.GetElsterValue(), text);
  print_bridge_line(line, true);
}

void print_elster_cs(const std::uint8_t telegram[12]) {
  KCanFrame frame;
  // A telegram that cs_to_frame does not convert prints nothing.
  if (cs_to_frame(telegram, frame)) print_elster_frame(frame);
}

namespace {

// "send CS: " or "recv CS: " and the 24 hex digits.
void print_cs_hex_line(const char* head, const std::uint8_t telegram[12]) {
  // Two digits per byte and the terminating NUL, 25 in all.
  char hex[2 * cs_telegram_size + 1];
  cs_to_hex(telegram, hex);
  char line[64];
  std::snprintf(line, sizeof line, "%s%s\n", head, hex);
  print_bridge_line(line, true);
}

}  // namespace

void log_send_cs(const std::uint8_t telegram[12]) { print_cs_hex_line("send CS: ", telegram); }

void log_recv_cs(const std::uint8_t telegram[12]) { print_cs_hex_line("recv CS: ", telegram); }

bool load_scan_table_verbose(const char* file_name) {
  const bool loaded = load_scan_table(file_name);
  std::printf("Tabelle \"%s\"", file_name);
  if (!loaded) std::printf(" nicht");
  std::printf(" geladen\n");
  return loaded;
}

void trace(const char*) {}

}  // namespace QUENDEL_VARIANT
