#include <cmath>
#include <cstdio>
#include <ctime>

#include "units/console_screen.h"

std::string TimeToMs(double T) {
  double fraction = T - std::trunc(T);
  if (fraction < 0) fraction += 1;
  auto ms = static_cast<long long>(fraction * 86400000.0);
  std::tm time{};
  time.tm_hour = static_cast<int>(ms / 3600000 % 24);
  time.tm_min = static_cast<int>(ms / 60000 % 60);
  time.tm_sec = static_cast<int>(ms / 1000 % 60);
  char text[64];
  std::size_t size = std::strftime(text, sizeof text, "%X", &time);
  char millis[8];
  std::snprintf(millis, sizeof millis, ":%3.3d", static_cast<int>(ms % 1000));
  return std::string(text, size) + millis;
}
