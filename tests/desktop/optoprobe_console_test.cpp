// Optoprobe_Init and the console it was started from, on a real X display: without a desktop
// session's runtime folder Qt warns on standard error as the program starts. A terminal held
// with Ctrl+S holds up neither the window nor its port, and gets the warning whole once it is
// released; a standard descriptor left closed is /dev/null, so the warning lands in no
// descriptor of the program's own (the display's connection would be the first one opened).
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_pair.h"
#include "tests/support/text_lines.h"
#include "tests/support/x_display.h"

namespace {

using namespace std::chrono_literals;

const char form_caption[] = "Initialisierung des opt. Interfaces testen";
const std::string qt_warning = "QStandardPaths: XDG_RUNTIME_DIR not set";
// The middle of "Verbinden" on the form (a form without frame: its client coordinates are
// its window coordinates).
constexpr int open_button_x = 296 + 121 / 2;
constexpr int open_button_y = 80 + 25 / 2;

// Optoprobe_Init shown on `display` as started from a shell without XDG_RUNTIME_DIR: env
// leaves the variable out and runs the program in its own place.
std::unique_ptr<ChildProcess> start_optoprobe(
    const XDisplay& display, std::vector<std::pair<std::string, std::string>> environment,
    ChildProcess::Console console, const std::vector<int>& closed = {}) {
  for (auto& variable : display.environment()) environment.push_back(variable);
  return std::make_unique<ChildProcess>(
      "/usr/bin/env",
      std::vector<std::string>{"-u", "XDG_RUNTIME_DIR", program_path("Optoprobe_Init")},
      environment, console, closed);
}

// Qt's warning as a whole line of `output`, from its start to its line end; nothing when the
// output has no such line.
std::optional<std::string> warning_line(const std::string& output) {
  for (const std::string& line : text_lines::whole_lines(output)) {
    if (line.starts_with(qt_warning)) return line;
  }
  return std::nullopt;
}

// What the program's descriptor `fd` names, as the system shows it.
std::string descriptor_target(pid_t pid, int fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  return length < 0 ? "(not open)" : std::string(target, static_cast<size_t>(length));
}

// Started from a terminal held with Ctrl+S: the window shows and "Verbinden" opens the port
// and its monitor while the terminal still holds Qt's warning; released, the terminal gets
// that warning as one whole line.
TEST(OptoprobeConsole, HeldTerminalHoldsUpNeitherTheWindowNorThePort) {
  XDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  PtyPair line;
  ASSERT_TRUE(line.ok());
  auto program =
      start_optoprobe(display, {{"COM1", line.slave_path()}}, ChildProcess::Console::held_terminal);
  ASSERT_TRUE(program->started());

  const auto window = display.wait_for_window(form_caption, true, program_start_limit_ms);
  ASSERT_TRUE(window) << "no window while the terminal is held";
  const auto place = display.geometry(*window);
  ASSERT_TRUE(place);
  ASSERT_TRUE(display.click(place->x + open_button_x, place->y + open_button_y));
  const auto monitor = display.wait_for_window("RS232 Monitor", true, program_start_limit_ms);
  EXPECT_TRUE(monitor) << "Verbinden did not show the port's monitor";
  EXPECT_TRUE(eventually([&] { return program->console_held(); }, 2s, 5ms));
  EXPECT_TRUE(display.screenshot("optoprobe-held-console.png", *window));

  program->release_console();
  std::optional<std::string> warning;
  const auto warned = [&] { return (warning = warning_line(program->output())).has_value(); };
  ASSERT_TRUE(eventually(warned, std::chrono::milliseconds(program_start_limit_ms), 10ms))
      << program->output();
  EXPECT_TRUE(warning->starts_with(qt_warning + ", defaulting to '") && warning->ends_with("'"))
      << *warning;
}

// Started with a standard descriptor closed, as a service manager or a script may leave it:
// the descriptor is /dev/null, the window shows, and Qt's warning reaches standard error
// where that is the console, and nothing else where it is closed.
class OptoprobeClosedStandardDescriptor : public testing::TestWithParam<int> {};

TEST_P(OptoprobeClosedStandardDescriptor, IsDevNullAndTheWindowShows) {
  const int closed = GetParam();
  XDisplay display(false);
  ASSERT_TRUE(display.ok()) << display.error();
  auto program = start_optoprobe(display, {}, ChildProcess::Console::read, {closed});
  ASSERT_TRUE(program->started());

  const auto window = display.wait_for_window(form_caption, true, program_start_limit_ms);
  EXPECT_TRUE(window) << "no window: " << program->output();
  EXPECT_EQ(descriptor_target(program->pid(), closed), "/dev/null");
  if (closed == STDERR_FILENO) {
    EXPECT_EQ(program->output().find(qt_warning), std::string::npos) << program->output();
  } else {
    const auto warned = [&] { return warning_line(program->output()).has_value(); };
    EXPECT_TRUE(eventually(warned, std::chrono::milliseconds(program_start_limit_ms), 10ms))
        << program->output();
  }
}

INSTANTIATE_TEST_SUITE_P(DesktopOptoprobe, OptoprobeClosedStandardDescriptor,
                         testing::Values(0, 1, 2), [](const testing::TestParamInfo<int>& param) {
                           return "closed_" + std::to_string(param.param);
                         });

}  // namespace
