// Frame logs as busmimic reads them: any bytes, split into lines and parsed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocol/kcan_frame.h"
#include "tools/busmimic/kcan_log_file.h"
#include "tools/busmimic/kstream.h"

namespace {

constexpr std::uint32_t ms_per_day = 86400000;

// What every frame read from a log must be.
void check_logged_frame(const KCanFrame& frame) {
  if (frame.id < 1 || frame.id > 0x780) std::abort();
  if (frame.len != 5 && frame.len != 7) std::abort();
  if (frame.flags != 0) std::abort();
  for (int i = frame.len; i < 8; ++i) {
    if (frame.data[i] != 0) std::abort();
  }
}

// A frame with a real date and time is written by Format as a line that reads back the same.
void check_round_trip(const KCanFrame& frame) {
  if (frame.ms >= ms_per_day || (frame.counter == 0 && frame.day == 0)) return;
  char line[256];
  frame.Format(line, sizeof line);
  KCanFrame again;
  if (!again.ParseLogLine(line)) std::abort();
  if (again.counter != frame.counter || again.day != frame.day || again.ms != frame.ms ||
      again.id != frame.id || !again.SameData(frame)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole input as one line (up to its first NUL).
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  KCanFrame frame;
  if (frame.ParseLogLine(text.data())) {
    check_logged_frame(frame);
    check_round_trip(frame);
  }

  // The whole input as a log file.
  KStream stream;
  if (size > 0 && !stream.Write(data, static_cast<std::uint32_t>(size))) std::abort();
  KCanLogFile log;
  const std::int32_t counted = KCanLogFile::ParseFrames(stream, nullptr);
  const KCanFrame* frames = log.LoadFromStream(stream);
  if (log.Count() != counted || (counted > 0) != (frames != nullptr)) std::abort();
  for (std::int32_t n = 0; n < log.Count(); ++n) check_logged_frame(frames[n]);
  return 0;
}
