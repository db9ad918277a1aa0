// Quendel started where there is no display (`env -u DISPLAY Quendel`, from a remote shell
// without X forwarding): Qt finds no platform and aborts, and its reason reaches the console
// the person reads, a terminal or a pipe (`Quendel 2>&1 | cat`), every time.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

// Qt's words for a display it cannot reach, and for the platform it then cannot start.
const char* const no_display_reasons[] = {"could not connect to display",
                                          "no Qt platform plugin could be initialized"};

bool says_why(const std::string& output) {
  for (const char* reason : no_display_reasons) {
    if (output.find(reason) != std::string::npos) return true;
  }
  return false;
}

// No core file for each abort: a machine that keeps them would spend seconds on every run.
class NoCoreFiles {
 public:
  NoCoreFiles() {
    getrlimit(RLIMIT_CORE, &before_);
    rlimit none = before_;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
  }
  ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &before_); }

 private:
  rlimit before_{};
};

// Each run aborts at once, while what it printed last may still be on its way: ten runs of
// each console kind catch a reason that only sometimes arrives.
TEST(QuendelWithoutADisplay, SaysWhyOnATerminalAndOnAPipeAndEndsByAbort) {
  NoCoreFiles no_core_files;
  struct Kind {
    const char* name;
    ChildProcess::Console console;
  };
  for (const Kind& kind : {Kind{"terminal", ChildProcess::Console::read},
                           Kind{"pipe", ChildProcess::Console::read_pipe}}) {
    for (int run = 1; run <= 10; ++run) {
      SCOPED_TRACE(std::string(kind.name) + ", run " + std::to_string(run));
      // As a person starts it from a shell without a display: env leaves the variables out
      // and runs Quendel in its own place.
      ChildProcess quendel("/usr/bin/env",
                           {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                            program_path("Quendel")},
                           {}, kind.console);
      ASSERT_TRUE(quendel.started());
      EXPECT_EQ(quendel.wait_exit(program_start_limit_ms + program_end_limit_ms),
                std::optional<int>(134))
          << quendel.output();
      EXPECT_TRUE(says_why(quendel.output())) << quendel.output();
    }
  }
}

}  // namespace
