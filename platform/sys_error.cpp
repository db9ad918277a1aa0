#include "platform/sys_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int last_system_error() { return errno; }

void set_system_error(int code) { errno = code; }

const char* system_error_text(int code) {
  // strerror gives "Unknown error N" for codes it does not know: that is no text.
  static thread_local char text[256];
  const char* message = strerrordesc_np(code);
  if (message == nullptr) return nullptr;
  std::snprintf(text, sizeof text, "%s", message);
  return text;
}
