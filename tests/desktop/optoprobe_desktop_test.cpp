#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/x_display.h"

namespace {

// Optoprobe_Init as a person meets it: started on a virtual display with COM1 on a
// pseudo-terminal pair, "Verbinden" and "Initialisierung senden" clicked; the telegram
// arrives at the line's far end, which answers. The
// pictures of the window and its monitor after the send are the README's.
TEST(DesktopOptoprobe, ClickedConnectAndSendPutTheTelegramOnTheLine) {
  XDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  PtyPair line;
  ASSERT_TRUE(line.ok());
  auto environment = display.environment();
  environment.emplace_back("COM1", line.slave_path());
  ChildProcess program(program_path("Optoprobe_Init"), {}, environment);
  const auto window =
      display.wait_for_window("Initialisierung des opt. Interfaces testen", true, 15000);
  ASSERT_TRUE(window) << program.output();
  const auto place = display.geometry(*window);
  ASSERT_TRUE(place);
  // A window just mapped may not take a click yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // "Verbinden" (296, 80, 121 x 25): the port opens and its monitor shows.
  ASSERT_TRUE(display.click(place->x + 356, place->y + 92));
  const auto monitor = display.wait_for_window("RS232 Monitor", true);
  ASSERT_TRUE(monitor) << program.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // "Initialisierung senden" (296, 128, 121 x 25): the default text's telegram.
  ASSERT_TRUE(display.click(place->x + 356, place->y + 140));
  EXPECT_EQ(line.read_exactly(12, 5000),
            (std::vector<std::uint8_t>{0x0D, 0x00, 0x0D, 0x01, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x26}));

  // The interface answers; within a tick of the window's one-second timer it shows.
  ASSERT_TRUE(line.write(std::string("\x0D\x00\x0D\x01\x00\x0B\x00\x4B\x02\x00\x00\x73", 12)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(display.screenshot("optoprobe_window.png", *window));
  EXPECT_TRUE(display.screenshot("optoprobe_monitor.png", *monitor));
}

}  // namespace
