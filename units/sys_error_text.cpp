#include <cstdio>

#include "platform/sys_error.h"
#include "units/comm_procs.h"

std::string SysErrorText(int code) {
  if (const char* text = system_error_text(code)) return text;
  char fallback[40];
  std::snprintf(fallback, sizeof fallback, "\"GetLastError\": %d", code);
  return fallback;
}
