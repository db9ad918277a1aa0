#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace {

// Run shows the main form, returns once the form is closed, and frees it; a box
// asked for after the window system has gone prints its text instead.
TEST(ApplicationRun, EndsWhenTheMainFormClosesAndFreesIt) {
  ChildProcess program(program_path("app_probe"), {}, {{"QT_QPA_PLATFORM", "offscreen"}});
  // The probe closes its form on its own: its whole run is its start and its end.
  ASSERT_EQ(program.wait_exit(program_start_limit_ms + program_end_limit_ms), 0)
      << program.output();
  // In this order; the window system may print notes of its own in between.
  const std::string output = program.output();
  size_t at = 0;
  for (const char* line : {"main form set\n", "shown\n", "destroyed\n",
                           "run ended, terminated yes\n", "after the run.\n"}) {
    at = output.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in:\n" << output;
  }
}

}  // namespace
