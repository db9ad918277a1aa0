// A peer that writes on and never reads cannot hold Quendel's window: while its bytes keep
// coming, with nowhere to pass them on, a click on Stopp still ends the run within a second.
// On "Simulation" ComfortSoft floods and never reads its echo; on "NULL-Modem" ComfortSoft
// floods and the optical interface never reads.

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <ostream>

#include "tests/quendel_window/quendel_window_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

struct FloodCase {
  const char* name;
  DeviceSide side;
};

void PrintTo(const FloodCase& flood, std::ostream* out) { *out << flood.name; }

class FloodTest : public QuendelWindowTest, public testing::WithParamInterface<FloodCase> {
 protected:
  void SetUp() override {
    QuendelWindowTest::SetUp();
    ASSERT_TRUE(optical_line_.ok());
    Pick(form_->cbDevice, GetParam().side);
    ASSERT_EQ(device_side, GetParam().side);
  }

  // Writes junk (no 0x0D, so never a telegram) on ComfortSoft's line until `stop`; the
  // master is written without waiting, so a full line just delays the next try.
  void Flood(const std::atomic<bool>& stop) {
    const int master = comfortsoft_line_.master_fd();
    const int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    const std::vector<std::uint8_t> junk(256, 0x11);
    while (!stop) {
      [[maybe_unused]] const ssize_t put = ::write(master, junk.data(), junk.size());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    fcntl(master, F_SETFL, flags);
  }

  // Once the run has ended, the peers read again, so that what is left drains.
  void DrainPeers() {
    comfortsoft_line_.read_until_quiet(100, 3000);
    optical_line_.read_until_quiet(100, 3000);
  }

  PtyPair optical_line_;
  ScopedEnv com5_{"COM5", optical_line_.slave_path().c_str()};
};

TEST_P(FloodTest, StoppEndsTheRunWithinASecondWhileThePeerFloods) {
  std::atomic<bool> flood_stop{false};
  std::atomic<bool> run_ended{false};
  std::optional<Clock::time_point> clicked;
  std::mutex clicked_lock;
  std::thread flooder([&] { Flood(flood_stop); });
  std::thread clicker([&] {
    // Long enough for the lines to fill: from here on nothing the bridge reads can go out.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    {
      std::lock_guard hold(clicked_lock);
      clicked = Clock::now();
    }
    // The click is a posted event: the window takes it when the loop lets it run.
    QMetaObject::invokeMethod(
        form_, [&] { Click(form_->btnStart); }, Qt::QueuedConnection);
    // A loop that never lets the window run would hold the test: the flood ends after a
    // while and the peers read, so that such a loop ends at last.
    for (int waited = 0; waited < 4000 && !run_ended; waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    flood_stop = true;
    while (!run_ended) DrainPeers();
  });

  testing::internal::CaptureStdout();
  Click(form_->btnStart);  // returns when the run has ended
  const Clock::time_point ended = Clock::now();
  const std::string printed = testing::internal::GetCapturedStdout();
  run_ended = true;
  flood_stop = true;
  clicker.join();
  flooder.join();

  std::optional<Clock::time_point> click_time;
  {
    std::lock_guard hold(clicked_lock);
    click_time = clicked;
  }
  ASSERT_TRUE(click_time.has_value()) << "the run ended before Stopp was clicked: " << printed;
  EXPECT_LT(ended - *click_time, std::chrono::seconds(1));
  EXPECT_TRUE(printed.ends_with("== stop\n")) << printed;
  EXPECT_EQ(form_->btnStart->Caption(), "Start");
  EXPECT_FALSE(cs_port->COM_INITIALISIERT()) << "nothing is passed on after the stop";
  EXPECT_EQ(second_port, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sides, FloodTest,
                         testing::Values(FloodCase{"Simulation", dsSimulation},
                                         FloodCase{"NullModem", dsNullModem}),
                         [](const testing::TestParamInfo<FloodCase>& flood) {
                           return std::string(flood.param.name);
                         });

}  // namespace
