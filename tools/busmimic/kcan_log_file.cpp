/*
 * Turns the text of a log into an array of frames. The file is read whole into a KStream, then the
 * same parser runs over it twice, first to count and then to fill an array of exactly that size.
 * Both passes must take the same lines, or the second would write past the array.
 */
#include "tools/busmimic/kcan_log_file.h"

#include <cstdio>

void KCanLogFile::Clear() { frames_.reset(); }

bool KCanLogFile::LoadFromFile(const char* path) {
  KStream text;
  if (!text.LoadFromFile(path, 0)) {
    std::printf("\nlog file \"%s\" not loaded\n", path);
    return false;
  }
  std::printf("\nreading log file \"%s\" ...\n", path);
  LoadFromStream(text);
  std::printf("log file read: frame count %d\n\n", count_);
  return frames_ != nullptr;
}

const KCanFrame* KCanLogFile::LoadFromStream(const KStream& text) {
  Clear();
  count_ = ParseFrames(text, nullptr);
  if (count_ > 0) {
    frames_.reset(new KCanFrame[count_]());
    ParseFrames(text, frames_.get());
  }
  return frames_.get();
}

// Lines end at every byte below 32 (CR, LF, tab, NUL, ...); runs of them are skipped.
std::int32_t KCanLogFile::ParseFrames(const KStream& text, KCanFrame* out) {
  const std::uint32_t length = text.Length();
  std::int32_t count = 0;
  std::uint32_t i = 0;
  while (i < length) {
    while (i < length && text.GetChar(i) < 32) ++i;
    std::uint32_t end = i;
    while (end < length && text.GetChar(end) >= 32) ++end;
    const std::uint32_t line_length = end - i;
    // A line of 99 characters still fits with its NUL; one of 100 is skipped whole, not cut.
    if (line_length > 0 && line_length < line_buffer_size) {
      char line[line_buffer_size];
      for (std::uint32_t n = 0; n < line_length; ++n) {
        line[n] = static_cast<char>(text.GetChar(i + n));
      }
      line[line_length] = '\0';
      KCanFrame frame;
      if (frame.ParseLogLine(line)) {
        if (out != nullptr) out[count] = frame;
        ++count;
      }
    }
    i = end;
  }
  return count;
}
