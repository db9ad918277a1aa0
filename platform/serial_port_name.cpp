/*
 * Maps a port name to a device path from its text and one environment lookup; whether the path
 * exists shows only when it is opened.
 */
#include "platform/serial_port_name.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// The n of a name "COMn" (any case, n from 1 on), or 0 when the name has another form.
unsigned com_port_number(const char* name) {
  if (std::strlen(name) < 4) return 0;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  }
  const char* digits = name + 3;
  const char* end = digits + std::strlen(digits);
  for (const char* p = digits; p != end; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  }
  unsigned number = 0;
  auto [stop, error] = std::from_chars(digits, end, number);
  // A number too large for unsigned gives 0, as COM0 does, so both end as plain names below /dev/.
  if (error != std::errc() || stop != end) return 0;
  return number;
}

}  // namespace

std::string serial_port_path(const char* name) {
  if (unsigned number = com_port_number(name); number != 0) {
    // Keeps leading zeros: "com03" looks up COM03, then falls back to /dev/ttyS2.
    std::string variable = name;
    for (char& c : variable) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char* path = std::getenv(variable.c_str());
    if (path != nullptr && *path != '\0') return path;
    return "/dev/ttyS" + std::to_string(number - 1);
  }
  if (name[0] == '/') return name;
  return std::string("/dev/") + name;
}
