// SLCAN lines from an adapter or a host: any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocol/slcan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  KCanFrame frame;
  if (!slcan_parse(text.data(), frame)) return 0;
  if (frame.len < 0 || frame.len > 8) std::abort();

  char line[slcan_text_size + 8];
  std::memset(line, '#', sizeof line);
  slcan_format(line, frame);
  if (line[slcan_text_size] != '#' || std::strlen(line) >= slcan_text_size) std::abort();

  // Written back and read again, the frame is the same, except bit 29 of an
  // extended id, which the written form does not carry.
  KCanFrame again;
  if (!slcan_parse(line, again)) std::abort();
  const uint32_t kept = ~(frame.id & KCanFrame::extended_flag ? 0x20000000u : 0u);
  if ((again.id & kept) != (frame.id & kept) || !again.SameData(frame)) std::abort();

  char dump[256];
  frame.Format(dump, sizeof dump);
  if (std::strlen(dump) >= 100) std::abort();
  return 0;
}
