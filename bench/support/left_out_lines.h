#pragma once

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

// Lets a held console take output again and collects it until nothing more comes; the lines
// it was told were left out (0 for a console that was read).
inline int left_out_after_release(ChildProcess& program) {
  program.release_console();
  std::size_t before = 0;
  for (int look = 0; look < 100; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t now = program.output().size();
    if (now > 0 && now == before) break;
    before = now;
  }
  static const std::regex count_line(R"(\.\.\. (\d+) lines? left out)");
  const std::string output = program.output();
  int left_out = 0;
  for (std::sregex_iterator match(output.begin(), output.end(), count_line), end; match != end;
       ++match)
    left_out += std::stoi((*match)[1]);
  return left_out;
}
