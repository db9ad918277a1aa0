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
#include "tests/support/file_contents.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulation_read_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"

namespace {

constexpr std::uint16_t builtin_kennwort = 0x4a07;
using namespace std::chrono_literals;

// The Start button's middle on its tab, and the height of the tab row above the tab: a
// click there hits the button whatever the style's tab row measures within a few pixels.
constexpr int start_button_x = 280 + 75 / 2;
constexpr int start_button_y = 107 + 25 / 2;
constexpr int tab_row_height = 24;
// The middle of a check box's box on the filter tab, whose top is `top`.
constexpr int check_box_x = 8 + 7;
constexpr int check_box_y_below_top = 8;
constexpr int can_send_telegram_top = 76;
constexpr int can_received_telegram_top = 96;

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

// ComfortSoft's stand-in on a pseudo-terminal that COM4 names.
struct ComfortSoftOnCom4 {
  PtyPair line;
  ComfortSoftStandin comfortsoft{line, true};
  // What shows Quendel on `display` with that port as COM4.
  std::vector<std::pair<std::string, std::string>> environment(const XDisplay& display) const {
    auto variables = display.environment();
    variables.emplace_back("COM4", line.slave_path());
    return variables;
  }
};

// The window's picture as a fingerprint of its pixels; empty when it could not be taken.
std::string picture_of(const XDisplay& display, const std::string& window) {
  return display.run({"import", "-window", window, "-format", "%#", "info:-"}).value_or("");
}

// Waits until the window shows a picture other than `before` and it has settled (two looks in
// a row agree, so that a repaint caught half done does not count); that picture.
std::optional<std::string> picture_other_than(const XDisplay& display, const std::string& window,
                                              const std::string& before) {
  std::string last;
  std::string now;
  const auto changed = [&] {
    now = picture_of(display, window);
    const bool settled = !now.empty() && now != before && now == last;
    last = now;
    return settled;
  };
  if (!eventually(changed, std::chrono::seconds(10), std::chrono::milliseconds(20)))
    return std::nullopt;
  return now;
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
  ComfortSoftOnCom4 com4;
  ASSERT_TRUE(com4.line.ok());
  auto environment = com4.environment(display);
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
  ASSERT_TRUE(serves_identification(com4.line, com4.comfortsoft)) << quendel.output();
  EXPECT_EQ(com4.comfortsoft.exchange(cs_read_telegram(0x180, 0x000c)),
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

// Quendel started from a terminal held with Ctrl+S: after Start in "Simulation" ComfortSoft's
// reads are answered at the line's pace, the window repaints and Stopp ends the run while the
// terminal is still held; once it is released it gets whole lines in order and the count of
// those left out.
TEST(QuendelDesktop, HeldTerminalHoldsUpNeitherComfortSoftNorTheWindow) {
  ComfortSoftOnCom4 com4;
  ASSERT_TRUE(com4.line.ok());
  XDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  auto environment = com4.environment(display);
  // No desktop session's runtime folder: Qt then warns on standard error at start, which is
  // the held terminal as well, and the warning must not hold up the window either.
  environment.emplace_back("XDG_RUNTIME_DIR", "");
  ChildProcess quendel(program_path("Quendel"), {}, environment,
                       ChildProcess::Console::held_terminal);
  const auto window = display.wait_for_window("^Quendel$", true, 15000);
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(500ms);  // painted
  const auto place = display.geometry(*window);
  ASSERT_TRUE(place);
  const int tab_top = place->y + tab_row_height;

  // The two CAN filters, so that the run prints more than the held console's stream keeps.
  // Each step waits until the window shows it: the filter tab, each box checked (the pointer
  // leaves the box with the click, so that only the check changes the picture), the start tab.
  std::optional<std::string> shown = picture_of(display, *window);
  ASSERT_TRUE(display.key(*window, "ctrl+Tab"));
  shown = picture_other_than(display, *window, *shown);
  ASSERT_TRUE(shown) << "the filter tab did not show";
  const std::string away_x = std::to_string(place->x + place->width + 20);
  const std::string away_y = std::to_string(place->y + 20);
  for (const int top : {can_send_telegram_top, can_received_telegram_top}) {
    const std::string box_x = std::to_string(place->x + check_box_x);
    const std::string box_y = std::to_string(tab_top + top + check_box_y_below_top);
    ASSERT_TRUE(display.run(
        {"xdotool", "mousemove", box_x, box_y, "click", "1", "mousemove", away_x, away_y}));
    shown = picture_other_than(display, *window, *shown);
    ASSERT_TRUE(shown) << "the check box at " << top << " did not change";
  }
  EXPECT_TRUE(display.screenshot("quendel-held-console-filters.png", *window));
  ASSERT_TRUE(display.key(*window, "ctrl+shift+Tab"));
  ASSERT_TRUE(picture_other_than(display, *window, *shown)) << "the start tab did not show";

  ASSERT_TRUE(display.click(place->x + start_button_x, tab_top + start_button_y));
  com4.comfortsoft.send_one_byte_per(4ms);
  ASSERT_TRUE(serves_identification(com4.line, com4.comfortsoft));
  int answered = 0;
  for (int read = 0; read < reads_while_held; ++read) {
    const ReadCase& telegram = read_cases()[read % read_cases().size()];
    if (com4.comfortsoft.exchange(telegram.request) != telegram.answer) break;
    ++answered;
  }
  EXPECT_EQ(answered, reads_while_held) << "a read went unanswered while the console was held";
  const auto console_held = [&] { return quendel.console_held(); };
  ASSERT_TRUE(eventually(console_held, 2s, 5ms));
  std::this_thread::sleep_for(300ms);  // painted
  const auto running = display.screenshot("quendel-held-console-running.png", *window);
  ASSERT_TRUE(running);

  // Stopp while the console is held: ComfortSoft's bytes are no longer echoed.
  ASSERT_TRUE(display.click(place->x + start_button_x, tab_top + start_button_y));
  const auto unanswered = [&] {
    com4.comfortsoft.send(read_cases()[0].request);
    return com4.comfortsoft.read_rest(300).empty();
  };
  EXPECT_TRUE(eventually(unanswered, 5s, 0ms)) << "the run went on after Stopp";
  EXPECT_TRUE(eventually(console_held, 2s, 5ms));
  // The window shows the stop (Start again, the settings enabled): a window that did not
  // repaint would show the picture of the run.
  const auto stopped = display.screenshot("quendel-held-console-stopped.png", *window);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(file_contents(*stopped) != file_contents(*running))
      << "the window did not repaint after Stopp";

  quendel.release_console();
  ASSERT_TRUE(quendel.wait_for_output("left out\n", 60000)) << quendel.output();
  // The run had ended: the last read is not answered once the console takes output again.
  EXPECT_TRUE(com4.comfortsoft.read_rest(300).empty());
  // Qt's warning came on standard error, through a queue of its own: its line stands apart.
  const std::string qt_warning = "QStandardPaths: XDG_RUNTIME_DIR not set";
  std::string printed = quendel.output();
  const std::size_t warning = printed.find(qt_warning);
  ASSERT_NE(warning, std::string::npos) << printed;
  printed.erase(warning, printed.find('\n', warning) + 1 - warning);
  const int identifications =
      repeats_at_start(printed.substr(printed.find('\n') + 1), identification_console);
  EXPECT_GE(identifications, 1) << printed;
  EXPECT_TRUE(is_kept_lines_and_count(printed, printed_in_run(identifications)));
}

}  // namespace
