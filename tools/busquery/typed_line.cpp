/*
 * Reads one line of bounded length and readies it for sending. read_typed_line fills the caller's
 * buffer; prepare_typed_line then trims it in place, tells whether it ends the dialogue and
 * completes a telegram typed without its sum. The buffer needs room beyond typed_line_max for the
 * sum text and the NUL.
 */
#include "tools/busquery/typed_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "protocol/cs_telegram.h"

namespace {

constexpr int telegram_start_digits = 20;

bool is_leading_space(char c) { return c == '\n' || c == '\r' || c == ' '; }

bool is_trailing_space(char c) { return c == ' ' || c == '.' || c == '\n' || c == '\r'; }

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

void drop_leading_space(char* line) {
  size_t skipped = 0;
  while (is_leading_space(line[skipped])) ++skipped;
  if (skipped > 0) std::memmove(line, line + skipped, std::strlen(line + skipped) + 1);
}

// The start of the line decides, so "query" and "energy" end the dialogue too.
bool ends_dialogue(const char* text) {
  return text[0] == '\0' || text[0] == 'q' || std::strncmp(text, "en", 2) == 0;
}

void drop_trailing_space(char* text) {
  size_t length = std::strlen(text);
  while (length > 0 && is_trailing_space(text[length - 1])) text[--length] = '\0';
}

int count_hex_digits(const char* text) {
  int count = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (is_hex_digit(*c)) ++count;
  }
  return count;
}

bool append_telegram_sum(char* text) {
  // 20 digits are the first 10 bytes, and the sum goes into bytes 10 and 11; a line of 24 digits
  // is left as typed.
  if (count_hex_digits(text) != telegram_start_digits) return false;
  uint8_t telegram[cs_telegram_size];
  if (!hex_to_cs(telegram, text, true)) return false;
  std::snprintf(text + std::strlen(text), telegram_sum_text_length + 1, " %2.2x %2.2x",
                telegram[10], telegram[11]);
  return true;
}

bool prepare_typed_line(char* line) {
  // Comes before the check, so that " q" and a line of blanks end the dialogue.
  drop_leading_space(line);
  if (ends_dialogue(line)) return false;
  drop_trailing_space(line);
  append_telegram_sum(line);
  return true;
}

TypedRead read_typed_line(std::FILE* input, char* line,
                          const std::function<bool(std::FILE*)>& byte_ready) {
  size_t length = 0;
  size_t dropped = 0;
  bool nul = false;
  int c;
  // A false byte_ready counts as the end of input; an empty function is not asked.
  const auto next_byte = [&] { return byte_ready && !byte_ready(input) ? EOF : std::getc(input); };
  while ((c = next_byte()) != EOF && c != '\n') {
    if (c == '\0') nul = true;
    if (length < typed_line_max) {
      line[length++] = static_cast<char>(c);
    } else {
      // The rest of a long line is still read, or it would come back as the next line.
      ++dropped;
    }
  }
  line[length] = '\0';
  // Characters before the end of input still count as a line; the end is reported by the next
  // call.
  if (c == EOF && length == 0 && !nul) return TypedRead::end;
  if (nul) return TypedRead::holds_nul;
  return dropped > 0 ? TypedRead::cut : TypedRead::line;
}
