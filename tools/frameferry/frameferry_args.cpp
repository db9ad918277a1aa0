/*
 * Takes optional words off the end of the command line one at a time, so their order is fixed:
 * "cs_com" after "trace" is not recognised.
 */
#include "tools/frameferry/frameferry_args.h"

#include <cstring>

#include "protocol/number_parse.h"

FrameferryArgs read_frameferry_args(int argc, const char* const argv[]) {
  FrameferryArgs args;
  int count = argc - 1;  // arguments after the program name
  const char* const* words = argv + 1;

  if (count > 0 && std::strcmp(words[count - 1], "trace") == 0) {
    args.trace = true;
    --count;
  }
  if (count > 0 && std::strcmp(words[count - 1], "cs_com") == 0) {
    args.cs_com = true;
    --count;
  }
  // Tried only when three words remain. "1a2b3" gives 0xA2B3.
  if (count == 3 && is_hex_digit(words[2][0])) {
    // Its leading hexadecimal digits; of five digits the last four count.
    const char* cursor = words[2];
    args.kennwort = static_cast<std::uint16_t>(parse_hex(cursor) & 0xFFFF);
    args.has_kennwort = true;
    --count;
  }
  // The result stays invalid with empty device names, but flags and a device code already read
  // remain set.
  if (count != 2) return args;

  args.valid = true;
  args.can_device = words[0];
  args.serial_device = words[1];
  return args;
}
