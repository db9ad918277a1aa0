#include <cstdarg>
#include <cstdio>

#include "protocol/day_time.h"
#include "protocol/kcan_frame.h"

namespace {

// Appends formatted text to a bounded buffer; once it is full, further text is
// cut, never written past the end.
class TextAppender {
 public:
  TextAppender(char* text, size_t size) : text_(text), size_(size) {
    if (size_ > 0) text_[0] = '\0';
  }

  __attribute__((format(printf, 2, 3))) void Add(const char* format, ...) {
    if (used_ + 1 >= size_) return;
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(text_ + used_, size_ - used_, format, args);
    va_end(args);
    if (written < 0) return;
    used_ += static_cast<size_t>(written);
    if (used_ >= size_) used_ = size_ - 1;
  }

  void Put(char c) {
    if (used_ + 1 >= size_) return;
    text_[used_++] = c;
    text_[used_] = '\0';
  }

  void PutHexByte(uint8_t byte) {
    static constexpr char digits[] = "0123456789abcdef";
    Put(digits[byte >> 4]);
    Put(digits[byte & 0x0F]);
  }

 private:
  char* text_;
  size_t size_;
  size_t used_ = 0;
};

}  // namespace

void KCanFrame::FormatTime(char* text, size_t size) const {
  format_day_ms(static_cast<int>(day), static_cast<int>(ms), text, size);
}

// Dump line grammar (all hexadecimal lower case):
//   line = [ counter "  " time "  " ] id " " flags " [" len "] " columns " " tail "\n"
//   counter "%3u", time "d.m.yyyy hh:mm:ss.mmm", id "%8x" of 29 bits, flags "%2.2x"
//   columns = eight times "xx " for a byte or "   " past len; tail = bytes as
//   characters, '.' for anything outside 0x20..0x7E
// The counter and time are left out when counter and day are both 0.
// Examples (0x180 answering the 0x680 group, 7 bytes):
//   " 12  29.2.2024 12:34:56.789       180 00 [7] d2 00 fa 00 0c 00 d7     .......\n"
//   "     180 00 [7] d2 00 fa 00 0c 00 d7     .......\n" (counter and day 0)
char* KCanFrame::Format(char* text, size_t size) const {
  TextAppender line(text, size);
  if (counter == 0 && day == 0) {
    line.Add("%8x %2.2x [%d] ", id & id_mask, flags & 0xFF, len);
  } else {
    char time_text[64];
    FormatTime(time_text, sizeof time_text);
    line.Add("%3u  %s  %8x %2.2x [%d] ", counter, time_text, id & id_mask, flags & 0xFF, len);
  }
  const int count = ValidLength();
  for (int i = 0; i < 8; ++i) {
    if (i < count) {
      line.PutHexByte(data[i]);
    } else {
      line.Put(' ');
      line.Put(' ');
    }
    line.Put(' ');
  }
  line.Put(' ');
  for (int i = 0; i < count; ++i) {
    line.Put(data[i] >= 0x20 && data[i] <= 0x7E ? static_cast<char>(data[i]) : '.');
  }
  line.Put('\n');
  return text;
}

void KCanFrame::Print() const {
  char text[256];
  Format(text, sizeof text);
  std::printf("%s", text);
}
