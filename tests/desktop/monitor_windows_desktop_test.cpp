// Monitor windows as a person meets them on a real X display: the console window's tray
// icon docked in trayer and shown by a click, and a serial CAN driver's monitor with its
// traffic against busmimic. Their pictures stay in the build tree's screenshots folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/busmimic_process.h"
#include "tests/support/child_process.h"
#include "tests/support/null_modem.h"
#include "tests/support/x_display.h"

namespace {

// The number of colours in a kept picture (0 when it cannot be read).
int colours_in(const XDisplay& display, const std::string& picture) {
  const auto count = display.run({"convert", picture, "-format", "%k", "info:"});
  return count ? std::atoi(count->c_str()) : 0;
}

TEST(MonitorWindowsOnX, TheConsoleWindowsTrayIconShowsItOnAClick) {
  XDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  ChildProcess demo(program_path("console_tray_demo"), {}, display.environment());
  ASSERT_TRUE(demo.wait_for_output("tray ready", 15000)) << demo.output();
  EXPECT_NE(demo.output().find("system tray yes"), std::string::npos) << demo.output();

  const auto icon = display.wait_for_tray_icon("console_tray_demo");
  ASSERT_TRUE(icon) << "no icon in the tray";
  const auto icon_place = display.geometry(*icon);
  ASSERT_TRUE(icon_place);
  EXPECT_TRUE(display.visible_windows("RS232 Monitor", true).empty()) << "shown before the click";

  // The button release reaches the callback, which shows the window.
  ASSERT_TRUE(display.click(icon_place->centre_x(), icon_place->centre_y()));
  ASSERT_TRUE(demo.wait_for_output("callback", 10000)) << demo.output();
  const auto window = display.wait_for_window("RS232 Monitor", true);
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let it paint
  const auto picture = display.screenshot("console_window.png", *window);
  ASSERT_TRUE(picture);
  EXPECT_GE(colours_in(display, *picture), 8) << "the coloured text is missing";
  EXPECT_TRUE(display.screenshot("console_desktop.png"));
}

TEST(MonitorWindowsOnX, ASerialCanDriversMonitorShowsItsTrafficWithBusmimic) {
  XDisplay display(false);
  ASSERT_TRUE(display.ok()) << display.error();
  NullModem cable;
  ASSERT_TRUE(cable.ready()) << cable.error();
  BusmimicProcess busmimic("com4", cable.end_a());
  ASSERT_TRUE(busmimic.wait_ready()) << busmimic.output();

  std::vector<std::pair<std::string, std::string>> environment = display.environment();
  environment.emplace_back("COM5", cable.end_b());
  ChildProcess demo(program_path("can232_monitor_demo"), {"com5"}, environment);
  ASSERT_TRUE(demo.wait_for_output("monitor ready", 30000)) << demo.output();
  const std::string shown = demo.output();
  EXPECT_NE(shown.find("answer received"), std::string::npos) << shown << busmimic.output();
  for (const char* line : {" <open 115200 / COM5>", "C <13> X 1 <13> V <13> S 1 <13> O <13>",
                           " t 6 8 0 5 3 1 0 0 F A 0 0 0 B <13>", ".t."}) {
    EXPECT_NE(shown.find(line), std::string::npos) << "missing in the monitor: " << line;
  }

  const auto window = display.wait_for_window("RS232 Monitor", true);
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto picture = display.screenshot("can232_monitor.png", *window);
  ASSERT_TRUE(picture);
  EXPECT_GE(colours_in(display, *picture), 2) << "an empty picture";
}

}  // namespace
