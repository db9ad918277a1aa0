// Optoprobe_Init as a person meets it on a real X display (Xvfb, with or without trayer, no
// window manager): where its window opens, and what its port's monitor shows after
// "Verbinden" and "Initialisierung senden" are clicked and the interface answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_pair.h"
#include "tests/support/x_display.h"

namespace {

const char form_caption[] = "Initialisierung des opt. Interfaces testen";

bool inside(const XDisplay::Rect& inner, const XDisplay::Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

bool overlap(const XDisplay::Rect& a, const XDisplay::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string text_of(const XDisplay::Rect& at) {
  return std::to_string(at.width) + "x" + std::to_string(at.height) + "+" + std::to_string(at.x) +
         "+" + std::to_string(at.y);
}

// The form's two buttons, "Verbinden" above "Initialisierung senden": the program runs with
// a window of its own for each control (Qt's native child windows), and the buttons are the
// two of a button's size inside the form; waits until both are mapped.
std::vector<XDisplay::Rect> buttons_of(const XDisplay& display, const XDisplay::Rect& form) {
  std::vector<XDisplay::Rect> buttons;
  eventually(
      [&] {
        buttons.clear();
        for (const std::string& id : display.visible_windows("Optoprobe_Init")) {
          const auto size = display.geometry(id);
          if (!size || size->width != 121 || size->height != 25) continue;
          const auto at = display.screen_place(id);
          if (at && inside(*at, form)) buttons.push_back(*at);
        }
        return buttons.size() == 2;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(50));
  std::sort(buttons.begin(), buttons.end(),
            [](const XDisplay::Rect& a, const XDisplay::Rect& b) { return a.y < b.y; });
  return buttons;
}

// The monitor's lines as Ctrl+C copies them, without the blanks that fill each row.
std::vector<std::string> monitor_lines(const XDisplay& display, const std::string& monitor) {
  std::vector<std::string> lines;
  if (!display.key(monitor, "ctrl+c")) return lines;
  std::istringstream copied(display.clipboard().value_or(""));
  std::string line;
  while (std::getline(copied, line)) {
    line.erase(line.find_last_not_of(" \r") + 1);
    lines.push_back(line);
  }
  return lines;
}

// A line the monitor is to show: its text, after the time stamp " nn:ss:zzz" (minutes,
// seconds, milliseconds) where the line is stamped.
struct MonitorLine {
  bool stamped;
  std::string text;
};

bool shows(const std::string& line, const MonitorLine& expected) {
  if (!expected.stamped) return line == expected.text;
  const std::string stamp = " 00:00:000";
  if (line.size() < stamp.size()) return false;
  for (std::size_t at = 0; at < stamp.size(); ++at) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[at])) != 0;
    if (stamp[at] == '0' ? !digit : line[at] != stamp[at]) return false;
  }
  return line.substr(stamp.size()) == expected.text;
}

// Waits (bounded) until the monitor shows the lines, one after another; the lines it
// showed last.
std::vector<std::string> monitor_showing(const XDisplay& display, const std::string& monitor,
                                         const std::vector<MonitorLine>& expected) {
  std::vector<std::string> shown;
  eventually(
      [&] {
        shown = monitor_lines(display, monitor);
        auto next = expected.begin();
        for (const std::string& line : shown) {
          if (next != expected.end() && shows(line, *next)) ++next;
        }
        return next == expected.end();
      },
      std::chrono::seconds(10), std::chrono::milliseconds(200));
  return shown;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// On a screen smaller than the one the form was placed for (1280 x 1024, its place 757, 864
// reaching 46 pixels below it), the window opens inside the screen, moved up only, and
// clear of the tray: of trayer's icons, or of the toolkit's own "Tray" window without it.
class OptoprobeOnASmallScreen : public testing::TestWithParam<bool> {};

TEST_P(OptoprobeOnASmallScreen, TheWindowOpensInsideTheScreenAndClearOfTheTray) {
  const bool with_tray = GetParam();
  XDisplay display(with_tray, 1280, 1024);
  ASSERT_TRUE(display.ok()) << display.error();
  ChildProcess program(program_path("Optoprobe_Init"), {}, display.environment());
  const auto window = display.wait_for_window(form_caption, true, 15000);
  ASSERT_TRUE(window) << program.output();
  const auto tray = with_tray ? display.wait_for_tray_icon("Optoprobe_Init")
                              : display.wait_for_window("^Tray$", true);
  ASSERT_TRUE(tray) << (with_tray ? "no icon in trayer" : "no Tray window");
  const auto place = display.geometry(*window);
  const auto tray_place = display.geometry(*tray);
  ASSERT_TRUE(place && tray_place);

  EXPECT_TRUE(inside(*place, {0, 0, 1280, 1024})) << text_of(*place);
  EXPECT_EQ(place->width, 448);
  EXPECT_EQ(place->height, 206);
  EXPECT_EQ(place->x, 757) << "moved up, not sideways";
  EXPECT_FALSE(overlap(*place, *tray_place))
      << text_of(*place) << " covers " << text_of(*tray_place);
  EXPECT_TRUE(display.screenshot(with_tray ? "optoprobe-1280x1024-trayer.png"
                                           : "optoprobe-1280x1024-tray-window.png"));
}

INSTANTIATE_TEST_SUITE_P(DesktopOptoprobe, OptoprobeOnASmallScreen, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("WithTrayer")
                                              : std::string("WithoutATray");
                         });

// Started with COM1 on a pseudo-terminal pair: "Verbinden" opens the port and shows its
// monitor; "Initialisierung senden" puts the default telegram on the line, and the monitor
// shows it as sent bytes; the interface's answer shows as received bytes after a time stamp.
// The pictures of the window and its monitor are the README's.
TEST(DesktopOptoprobe, ConnectAndSendShowTheLinesTrafficInTheMonitor) {
  XDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  PtyPair line;
  ASSERT_TRUE(line.ok());
  auto environment = display.environment();
  environment.emplace_back("COM1", line.slave_path());
  environment.emplace_back("QT_USE_NATIVE_WINDOWS", "1");
  ChildProcess program(program_path("Optoprobe_Init"), {}, environment);
  const auto window = display.wait_for_window(form_caption, true, 15000);
  ASSERT_TRUE(window) << program.output();
  const auto place = display.geometry(*window);
  ASSERT_TRUE(place);
  const std::vector<XDisplay::Rect> buttons = buttons_of(display, *place);
  ASSERT_EQ(buttons.size(), 2u) << "the form's buttons are not shown";

  ASSERT_TRUE(display.click(buttons[0].centre_x(), buttons[0].centre_y()));
  const auto monitor = display.wait_for_window("RS232 Monitor", true);
  ASSERT_TRUE(monitor) << program.output();
  const std::vector<MonitorLine> opened = {{false, "' ': sent hex. byte"},
                                           {false, "'.': received hex. byte"},
                                           {true, " <open 2400 / COM1>"}};
  const std::vector<std::string> after_open = monitor_showing(display, *monitor, opened);
  ASSERT_EQ(after_open.size(), opened.size()) << joined(after_open);

  // Each byte sent shows as " XX" after the send's time stamp; the answer's bytes as ".XX"
  // after the time stamp of the timer tick that found them.
  ASSERT_TRUE(display.click(buttons[1].centre_x(), buttons[1].centre_y()));
  EXPECT_EQ(line.read_exactly(12, 5000),
            (std::vector<std::uint8_t>{0x0D, 0x00, 0x0D, 0x01, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x26}));
  ASSERT_TRUE(line.write(std::string("\x0D\x00\x0D\x01\x00\x0B\x00\x4B\x02\x00\x00\x73", 12)));
  std::vector<MonitorLine> traffic = opened;
  traffic.push_back({true, " 0D 00 0D 01 00 0B 00 00 00 00 00 26"});
  traffic.push_back({true, ".0D.00.0D.01.00.0B.00.4B.02.00.00.73"});
  const std::vector<std::string> shown = monitor_showing(display, *monitor, traffic);
  ASSERT_EQ(shown.size(), traffic.size()) << joined(shown);
  for (std::size_t at = 0; at < traffic.size(); ++at)
    EXPECT_TRUE(shows(shown[at], traffic[at])) << joined(shown);

  EXPECT_TRUE(display.screenshot("optoprobe_window.png", *window));
  EXPECT_TRUE(display.screenshot("optoprobe_monitor.png", *monitor));
}

}  // namespace
