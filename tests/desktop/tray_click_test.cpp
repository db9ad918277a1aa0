#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/x_display.h"

namespace {

// On a virtual display with trayer as its tray: a toolkit tray icon docks in the tray,
// and a person's click on it reaches the window's handler, which shows the window.
TEST(DesktopTray, AClickOnTheDockedIconReachesItsWindow) {
  XDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  ChildProcess probe(program_path("tray_probe"), {}, display.environment());
  ASSERT_TRUE(probe.wait_for_output("tray: system", 15000)) << probe.output();

  // The probe's only mapped window is its icon, which the tray embeds.
  const auto icon = display.wait_for_tray_icon("tray_probe");
  ASSERT_TRUE(icon) << probe.output();
  const auto icon_place = display.geometry(*icon);
  ASSERT_TRUE(icon_place);
  EXPECT_TRUE(display.visible_windows("Tray probe", true).empty()) << "hidden until asked for";
  EXPECT_TRUE(display.screenshot("tray-icon-docked.png"));

  ASSERT_TRUE(display.click(icon_place->centre_x(), icon_place->centre_y()));
  ASSERT_TRUE(probe.wait_for_output("shown", 10000)) << probe.output();
  EXPECT_NE(probe.output().find("message 0x8064 lparam 0x201\nmessage 0x8064 lparam 0x202\n"),
            std::string::npos)
      << probe.output();
  const auto window = display.wait_for_window("Tray probe", true);
  ASSERT_TRUE(window);
  EXPECT_TRUE(display.screenshot("tray-click-shows-window.png"));
}

}  // namespace

namespace {

// On a display without a tray: the icon is a button of the toolkit's "Tray" window, and
// a click on it shows the window as a click on the icon would.
TEST(DesktopTray, WithoutATrayTheTrayWindowsButtonReachesTheWindow) {
  XDisplay display(false);
  ASSERT_TRUE(display.ok()) << display.error();
  ChildProcess probe(program_path("tray_probe"), {}, display.environment());
  ASSERT_TRUE(probe.wait_for_output("tray: window", 15000)) << probe.output();
  const auto tray_window = display.wait_for_window("^Tray$", true);
  ASSERT_TRUE(tray_window) << probe.output();
  EXPECT_TRUE(display.visible_windows("Tray probe", true).empty()) << "hidden until asked for";

  ASSERT_TRUE(display.click_window(*tray_window));
  ASSERT_TRUE(probe.wait_for_output("shown", 10000)) << probe.output();
  ASSERT_TRUE(display.wait_for_window("Tray probe", true));
  EXPECT_TRUE(display.screenshot("tray-window-without-tray.png"));
}

}  // namespace
