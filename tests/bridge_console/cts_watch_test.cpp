// ComfortSoft's CTS as the bridge loop follows it: read where it can have changed, by the
// device's way of telling its changes, and the idle waits cut to the next look where the device
// tells none.
#include "bridge/cts_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "bridge/loop_wait.h"
#include "tests/bridge_console/bridge_fixture.h"

namespace {

using Step = ScriptedComfortSoftLine::Step;

// With nothing waiting a pass of the loop pauses 1 ms, and each pass reads CTS at its start:
// a CTS the device does not report is looked at that often.
constexpr int look_every_ms = 1;

class CtsWatchTest : public BridgeTest {
 protected:
  ScriptedSerialDevice& UseLineTelling(ModemChanges how, std::vector<Step> steps) {
    ScriptedSerialDevice& line = UseLine(std::move(steps));
    line.report_modem_changes(how);
    return line;
  }

  static int Looks(const ScriptedSerialDevice& line) {
    return line.calls(ScriptedSerialDevice::Call::ModemStatus);
  }
};

// A pseudo-terminal has no modem lines: its CTS is never read, and no idle wait is cut short
// for it.
TEST_F(CtsWatchTest, NeverReadsCtsOnADeviceWithoutModemLines) {
  kennwort = 0x0102;
  const auto identification = bytes_of(cs_identification_telegram());
  ScriptedSerialDevice& line =
      UseLineTelling(ModemChanges::never, {Step{identification}, Step{}, Step{identification}});
  Run();
  EXPECT_EQ(Looks(line), 0);
  const auto answer = bytes_of(cs_ack_value_telegram(0x0102));
  EXPECT_EQ(line.written(), Join({identification, answer, identification, answer}));
  for (int timeout_ms : clock_.Timeouts()) EXPECT_EQ(timeout_ms, idle_wait_ms);
}

// Once at the start (a CTS already on counts as a change), then once for each change the
// device reports; a step that leaves CTS as it was reports nothing and is not read. The
// first step is taken by the drain before the first pass.
TEST_F(CtsWatchTest, ReadsCtsWhenTheDeviceReportsAChange) {
  ScriptedSerialDevice& line = UseLineTelling(
      ModemChanges::reported,
      {Step{}, Step{{}, MS_CTS_ON}, Step{{}, MS_CTS_ON}, Step{{}, MS_CTS_ON}, Step{{}, 0}, Step{}});
  Run();
  EXPECT_EQ(Looks(line), 3);
  const std::vector<std::pair<bool, bool>> expected = {{true, true},  {true, false}, {false, false},
                                                       {false, true}, {true, true},  {true, false},
                                                       {false, false}};
  EXPECT_EQ(LineStates(line), expected);
}

// A device that has CTS but does not tell its changes: looked at once a millisecond of the
// run's clock, not once a pass. The passes that take the telegram's bytes pass no time and do
// not look; every idle wait lasts the millisecond to the next look, which the pass after it
// makes.
TEST_F(CtsWatchTest, LooksEveryMillisecondAtACtsTheDeviceDoesNotReport) {
  kennwort = 0x0102;
  ScriptedSerialDevice& line = UseLineTelling(
      ModemChanges::polled,
      {Step{bytes_of(cs_identification_telegram())}, Step{{}, MS_CTS_ON}, Step{{}, 0}});
  Run();
  const std::vector<int> timeouts = clock_.Timeouts();
  for (int timeout_ms : timeouts) EXPECT_EQ(timeout_ms, look_every_ms);
  EXPECT_EQ(Looks(line), static_cast<int>(timeouts.size()))
      << "one look at the start and one after each idle wait but the last";
  const std::vector<std::pair<bool, bool>> expected = {{true, true},  {true, false}, {false, false},
                                                       {false, true}, {true, true},  {true, false},
                                                       {false, false}};
  EXPECT_EQ(LineStates(line), expected);
}

// On a device that cannot report a change, an idle wait lasts until the next look is due and
// no longer, and a look already due ends it at once. The time since the last look is taken on
// the run's monotonic time wherever that stands: from 0, where its low 32 bits cross the sign
// bit or wrap, and past 2^32.
TEST_F(CtsWatchTest, AnIdleWaitEndsWhenTheNextLookIsDue) {
  ScriptedSerialDevice& line = UseLineTelling(ModemChanges::polled, {});
  const std::int64_t starts[] = {0, 0x7FFF'FFFF, 0xFFFF'FFFF, 0x3'7FFF'FFFF, 0x3'FFFF'FFFF};
  struct {
    int since_look_ms;
    int wait_limit_ms;
    bool looks;
  } cases[] = {{0, look_every_ms, false}, {look_every_ms, 0, true}, {5 * look_every_ms, 0, true}};
  for (const std::int64_t start : starts) {
    for (const auto& c : cases) {
      TestClock clock;
      clock.Advance(start);
      CtsWatch cts(clock, *cs_port, true);
      cts.Change();  // the first look
      const int looks = Looks(line);
      clock.Advance(c.since_look_ms);
      EXPECT_EQ(cts.WaitLimitMs(idle_wait_ms), c.wait_limit_ms)
          << "from " << start << ", " << c.since_look_ms << " ms after the look";
      cts.Change();
      EXPECT_EQ(Looks(line) - looks, c.looks ? 1 : 0)
          << "from " << start << ", " << c.since_look_ms << " ms after the look";
    }
  }
}

}  // namespace
