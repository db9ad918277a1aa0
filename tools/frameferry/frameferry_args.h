#pragma once

#include <cstdint>
#include <string>

// The command line of frameferry, read from its end: "trace", then "cs_com", then a
// hexadecimal device code, then the two devices.
struct FrameferryArgs {
  bool valid = false;          // exactly the two devices remained
  bool trace = false;          // last word "trace"
  bool cs_com = false;         // the CAN side speaks CS telegrams
  bool has_kennwort = false;   // a device code was given
  std::uint16_t kennwort = 0;  // its low 16 bits
  std::string can_device;
  std::string serial_device;  // or frameferry_stdout_device
};

// In place of the serial device: the traffic is printed instead of served.
inline constexpr const char* frameferry_stdout_device = "stdout";

// `argv[0]` is the program name.
FrameferryArgs read_frameferry_args(int argc, const char* const argv[]);

inline constexpr const char* frameferry_usage =
    "\nusage:\n  frameferry <can dev> <serial dev> [ <hex. CS-ID> ] [ \"cs_com\"] [ \"trace\" ]"
    "\n\nexample: ./frameferry can0 ttys002\n\n";
