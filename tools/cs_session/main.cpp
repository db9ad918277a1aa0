/*
 * Runs the scripted session on the port named by the single argument.
 */
#include <cstdio>

#include "tools/cs_session/cs_session.h"

int main(int argc, char* argv[]) {
  // Each line appears as it ends, even when the output is a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc != 2) {
    std::printf("usage: cs_session <serial port of ComfortSoft>\n");
    return 2;
  }
  return run_cs_session(argv[1]);
}
