// The forwarding loop on a test clock: the silences that decide whether the optical side's
// partial block is dropped and whether a byte gets its time stamp, counted in passes of 16 ms
// on the clock the loop waits with.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge_loop.h"
#include "tests/bridge_console/bridge_fixture.h"
#include "tests/support/borrowed_serial_device.h"

namespace {

// A bridge port that notes the clock's time of each time stamp the loop asks for.
class StampNotingPort final : public BridgePort {
 public:
  StampNotingPort(ScriptedSerialDevice& device, WaitClock& clock,
                  std::vector<std::uint32_t>& stamps)
      : BridgePort(std::make_unique<BorrowedSerialDevice>(device)),
        clock_(clock),
        stamps_(stamps) {}
  void WriteNow() override { stamps_.push_back(clock_.TickMs()); }

 private:
  WaitClock& clock_;
  std::vector<std::uint32_t>& stamps_;
};

class ForwardingPaceTest : public BridgeTest {
 protected:
  enum class From { comfortsoft, optical };

  void TearDown() override {
    delete second_port;
    second_port = nullptr;
    cs_port = nullptr;
    comfortsoft_port_.reset();
    BridgeTest::TearDown();
  }

  // Bytes that arrive on a line at a time of the test clock.
  void At(std::uint32_t ms, From from, std::vector<std::uint8_t> bytes) {
    arrivals_.emplace(ms, Arrival{from, std::move(bytes)});
  }

  // Runs the forwarding loop on the test clock until `end_ms`; gives what it printed.
  std::string RunUntil(std::uint32_t end_ms) {
    // Readable while bytes wait, as a real line: a wait of the loop ends for them.
    comfortsoft_.give_input_fd();
    optical_.give_input_fd();
    comfortsoft_port_ = std::make_unique<StampNotingPort>(comfortsoft_, clock_, cs_stamps_);
    comfortsoft_port_->SetDeviceName("COM7");
    EXPECT_TRUE(comfortsoft_port_->InitCOM());
    cs_port = comfortsoft_port_.get();
    second_port = new StampNotingPort(optical_, clock_, optical_stamps_);
    second_port->SetDeviceName("COM8");
    EXPECT_TRUE(second_port->InitCOM());
    device_side = dsNullModem;
    clock_.SetScript(TestClock::Script{
        [this, end_ms] {
          const std::int64_t now = clock_.Now();
          if (stop_flag) return -1;
          const std::int64_t next = arrivals_.empty() ? end_ms : arrivals_.begin()->first;
          return static_cast<int>(next > now ? next - now : 0);
        },
        [this, end_ms] {
          while (!arrivals_.empty() && arrivals_.begin()->first <= clock_.Now()) {
            const Arrival& arrival = arrivals_.begin()->second;
            (arrival.from == From::comfortsoft ? comfortsoft_ : optical_)
                .queue_input(arrival.bytes);
            arrivals_.erase(arrivals_.begin());
          }
          if (arrivals_.empty() && clock_.Now() >= end_ms) stop_flag = true;
        }});
    testing::internal::CaptureStdout();
    Execute(filters_);
    return testing::internal::GetCapturedStdout();
  }

  std::vector<std::uint32_t> cs_stamps_;
  std::vector<std::uint32_t> optical_stamps_;

 private:
  struct Arrival {
    From from;
    std::vector<std::uint8_t> bytes;
  };

  ScriptedSerialDevice comfortsoft_;
  ScriptedSerialDevice optical_;
  std::unique_ptr<StampNotingPort> comfortsoft_port_;
  std::multimap<std::uint32_t, Arrival> arrivals_;
  FilterFlags filters_;
};

const std::vector<std::uint8_t> answer = {0x03, 0x00, 0x0D, 0x02, 0x00, 0xFA,
                                          0x00, 0x0C, 0x00, 0xD7, 0x01, 0xEF};
const std::string answer_shown = "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n";

struct PauseCase {
  const char* name;
  std::uint32_t pause_ms;
  bool dropped;
};

void PrintTo(const PauseCase& pause, std::ostream* out) { *out << pause.name; }

class PartialBlockAfterPause : public ForwardingPaceTest,
                               public testing::WithParamInterface<PauseCase> {};

// Five bytes of a telegram, a pause, then a whole telegram: after more than 40 passes of
// silence (656 ms) the five are dropped and the telegram is shown whole; after a shorter one
// they stay and the telegram is read out of step.
TEST_P(PartialBlockAfterPause, IsDroppedOnlyAfterFortyOnePasses) {
  const std::uint32_t first = 100;
  const std::uint32_t again = first + GetParam().pause_ms;
  At(first, From::optical, std::vector<std::uint8_t>(answer.begin(), answer.begin() + 5));
  At(again, From::optical, answer);
  const std::string printed = RunUntil(again + 100);
  EXPECT_EQ(printed.find(answer_shown) != std::string::npos, GetParam().dropped) << printed;
}

INSTANTIATE_TEST_SUITE_P(Pauses, PartialBlockAfterPause,
                         testing::Values(PauseCase{"OfTwentyPassesKeepsIt", 320, false},
                                         PauseCase{"JustShortOfFortyOnePassesKeepsIt", 640, false},
                                         PauseCase{"OfFortyOnePassesDropsIt", 660, true},
                                         PauseCase{"OfSecondsDropsIt", 5000, true}),
                         [](const testing::TestParamInfo<PauseCase>& pause) {
                           return std::string(pause.param.name);
                         });

struct LoopStampCase {
  const char* name;
  bool from_optical;
  std::uint32_t silence_ms;
  bool stamped;
};

void PrintTo(const LoopStampCase& stamp, std::ostream* out) { *out << stamp.name; }

class LoopStampAfterSilence : public ForwardingPaceTest,
                              public testing::WithParamInterface<LoopStampCase> {};

// A byte on either line, a silence, a byte on the line of the case: the second gets its time
// stamp after fewer than 20 passes (320 ms) without a byte.
TEST_P(LoopStampAfterSilence, FollowsTheTwentyPassRule) {
  const LoopStampCase& stamp = GetParam();
  const std::uint32_t first = 100;
  const std::uint32_t second = first + stamp.silence_ms;
  At(first, From::comfortsoft, {0x11});
  At(second, stamp.from_optical ? From::optical : From::comfortsoft, {0x22});
  RunUntil(second + 50);
  std::vector<std::uint32_t> expected_cs = {first};
  std::vector<std::uint32_t> expected_optical;
  if (stamp.stamped) (stamp.from_optical ? expected_optical : expected_cs).push_back(second);
  EXPECT_EQ(cs_stamps_, expected_cs);
  EXPECT_EQ(optical_stamps_, expected_optical);
}

INSTANTIATE_TEST_SUITE_P(Silences, LoopStampAfterSilence,
                         testing::Values(LoopStampCase{"ComfortSoftAfter300ms", false, 300, true},
                                         LoopStampCase{"ComfortSoftAfter340ms", false, 340, false},
                                         LoopStampCase{"OpticalAfter300ms", true, 300, true},
                                         LoopStampCase{"OpticalAfter340ms", true, 340, false}),
                         [](const testing::TestParamInfo<LoopStampCase>& stamp) {
                           return std::string(stamp.param.name);
                         });

}  // namespace
