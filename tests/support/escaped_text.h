#pragma once

#include <ostream>

// `text` in double quotes with its line ends written as \n and \r, for a test's name.
inline std::ostream& print_escaped(std::ostream& out, const char* text) {
  out << '"';
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == '\n') {
      out << "\\n";
    } else if (*at == '\r') {
      out << "\\r";
    } else {
      out << *at;
    }
  }
  return out << '"';
}
