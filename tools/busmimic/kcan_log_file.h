#pragma once

#include <cstdint>
#include <memory>

#include "protocol/kcan_frame.h"
#include "tools/busmimic/kstream.h"

// A recorded frame log read whole into memory: every line that KCanFrame::ParseLogLine
// takes becomes a frame, in file order; other lines are skipped silently.
class KCanLogFile {
 public:
  KCanLogFile() = default;
  ~KCanLogFile() { Clear(); }
  KCanLogFile(const KCanLogFile&) = delete;
  KCanLogFile& operator=(const KCanLogFile&) = delete;

  void Clear();
  // Prints what it read; true when at least one frame came.
  bool LoadFromFile(const char* path);
  // Counts the frames, allocates exactly that many and parses again into them.
  const KCanFrame* LoadFromStream(const KStream& text);
  // The number of lines that parsed; with `out`, frame n goes to out[n].
  static std::int32_t ParseFrames(const KStream& text, KCanFrame* out);

  std::int32_t Count() const { return count_; }
  const KCanFrame* Frames() const { return frames_.get(); }

  // Lines of this length or more are skipped.
  static constexpr std::uint32_t line_buffer_size = 100;

 private:
  std::int32_t count_ = 0;
  std::unique_ptr<KCanFrame[]> frames_;
};
