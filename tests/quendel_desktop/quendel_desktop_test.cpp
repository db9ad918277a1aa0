// Quendel as a person meets it on a real X display: a virtual screen (Xvfb) with a real tray
// (trayer), clicked and typed at with xdotool. The window shows its four tabs, a Start in
// "Simulation" answers ComfortSoft's stand-in on COM4, the ComfortSoft port's icon docks in the
// tray, and a click on it shows the port's monitor with the run's traffic. The pictures stay
// in the build tree's screenshots folder (the README's pictures are made from them).

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_pair.h"
#include "tests/support/x_display.h"

namespace {

constexpr std::uint16_t builtin_kennwort = 0x4a07;
// The Start button's middle on its tab, and the height of the tab row above the tab: a
// click there hits the button whatever the style's tab row measures within a few pixels.
constexpr int start_button_x = 280 + 75 / 2;
constexpr int start_button_y = 107 + 25 / 2;
constexpr int tab_row_height = 24;

// Clicks the tray icon until the window of that name shows: an icon just taken into the tray
// may miss a first click on a busy machine. The window's id.
std::optional<std::string> click_until_shown(const XDisplay& display, const std::string& icon,
                                             const std::string& window) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto place = display.geometry(icon);
    if (place && display.click(place->centre_x(), place->centre_y())) {
      if (const auto shown = display.wait_for_window(window, true, 5000)) return shown;
    }
  }
  return std::nullopt;
}

bool serves_identification(PtyPair& line, ComfortSoftStandin& comfortsoft) {
  const CsTelegram identification = cs_identification_telegram();
  std::vector<std::uint8_t> expected(identification.begin(), identification.end());
  const CsTelegram answer = cs_ack_value_telegram(builtin_kennwort);
  expected.insert(expected.end(), answer.begin(), answer.end());
  for (int attempt = 0; attempt < 50; ++attempt) {
    comfortsoft.send(identification);
    const std::vector<std::uint8_t> came = line.read_until_quiet(150, 1000);
    if (came.size() >= expected.size() &&
        std::equal(expected.begin(), expected.end(), came.end() - 24)) {
      return true;
    }
  }
  return false;
}

TEST(QuendelDesktop, StartAnswersComfortSoftAndThePortIconShowsItsMonitor) {
  XDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  PtyPair comfortsoft_line;
  ASSERT_TRUE(comfortsoft_line.ok());
  ComfortSoftStandin comfortsoft(comfortsoft_line, true);
  auto environment = display.environment();
  environment.emplace_back("COM4", comfortsoft_line.slave_path());
  ChildProcess quendel(program_path("Quendel"), {}, environment);

  const auto window = display.wait_for_window("^Quendel$", true, 15000);
  ASSERT_TRUE(window) << quendel.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // painted
  const char* tabs[] = {"quendel-tab-start.png", "quendel-tab-filter.png", "quendel-tab-scan.png",
                        "quendel-tab-extras.png"};
  for (const char* picture : tabs) {
    EXPECT_TRUE(display.screenshot(picture, *window));
    ASSERT_TRUE(display.key(*window, "ctrl+Tab"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  const auto place = display.geometry(*window);
  ASSERT_TRUE(place);
  ASSERT_TRUE(display.click(place->x + start_button_x, place->y + tab_row_height + start_button_y));
  ASSERT_TRUE(quendel.wait_for_output("Kennwort: 18951  Version: 74-07\n", 10000))
      << quendel.output();
  ASSERT_TRUE(serves_identification(comfortsoft_line, comfortsoft)) << quendel.output();
  EXPECT_EQ(comfortsoft.exchange(cs_read_telegram(0x180, 0x000c)),
            cs_read_answer_telegram(0x180, 0x000c, 0x00d7));
  ASSERT_TRUE(quendel.wait_for_output("Elster 180.000c.00d7: AUSSENTEMP = 21.5\n", 5000))
      << quendel.output();
  EXPECT_TRUE(display.screenshot("quendel-running.png", *window));

  // The ComfortSoft port's icon sits in the tray; its monitor stays hidden until asked for.
  EXPECT_TRUE(display.visible_windows("RS232 Monitor", true).empty());
  const auto icon = display.wait_for_tray_icon("Quendel");
  ASSERT_TRUE(icon) << "no icon of Quendel in the tray";
  EXPECT_TRUE(display.screenshot("quendel-desktop.png"));

  // A click on the icon shows the port's monitor with the run's traffic in it.
  const auto monitor = click_until_shown(display, *icon, "RS232 Monitor");
  ASSERT_TRUE(monitor) << quendel.output();
  std::string shown;
  const auto copied = [&] {
    shown = display.key(*monitor, "ctrl+c") ? display.clipboard().value_or("") : "";
    return shown.find("<open 2400 / COM4>") != std::string::npos &&
           shown.find(".0D") != std::string::npos && shown.find(" 55") != std::string::npos;
  };
  EXPECT_TRUE(eventually(copied, std::chrono::seconds(10), std::chrono::milliseconds(200)))
      << shown;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // painted
  EXPECT_TRUE(display.screenshot("quendel-monitor.png", *monitor));
}

// ComfortSoft's port cannot be opened: the error box with the system's reason stays up until
// it is answered, however the Start was clicked, and only then does the port's monitor show
// why the run did not begin.
TEST(QuendelDesktop, PortThatCannotBeOpenedShowsItsBoxUntilItIsAnswered) {
  XDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  auto environment = display.environment();
  environment.emplace_back("COM4", "/nonexistent/comfortsoft");
  ChildProcess quendel(program_path("Quendel"), {}, environment);
  const auto window = display.wait_for_window("^Quendel$", true, 15000);
  ASSERT_TRUE(window) << quendel.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // painted
  const auto place = display.geometry(*window);
  ASSERT_TRUE(place);
  ASSERT_TRUE(display.click(place->x + start_button_x, place->y + tab_row_height + start_button_y));
  const auto box = display.wait_for_window("^Error$", true, 10000);
  ASSERT_TRUE(box) << quendel.output();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(display.visible_windows("^Error$", true), std::vector<std::string>{*box});
  EXPECT_TRUE(display.visible_windows("RS232 Monitor", true).empty());
  EXPECT_TRUE(display.screenshot("quendel-port-not-opened.png"));
  ASSERT_TRUE(display.key(*box, "Return"));
  EXPECT_TRUE(display.wait_for_window("RS232 Monitor", true, 5000)) << quendel.output();
  EXPECT_TRUE(display.visible_windows("^Error$", true).empty());
}

}  // namespace
