// The bridge loop on a scripted ComfortSoft line: echo, telegram gathering, line errors,
// CTS copied to RTS and DTR and read where it can have changed, and the orderly end.

#include "bridge/bridge_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bridge/cts_watch.h"
#include "bridge/loop_wait.h"
#include "tests/bridge_console/bridge_fixture.h"

namespace {

using Step = ScriptedComfortSoftLine::Step;

class BridgeLoopTest : public BridgeTest {
 protected:
  // Runs the loop with quendel_dos's filters; gives what it printed.
  std::string Run() {
    FilterFlags dos_filters;
    testing::internal::CaptureStdout();
    Execute(dos_filters);
    return testing::internal::GetCapturedStdout();
  }

  static std::vector<std::uint8_t> Join(std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  // DTR and RTS of each setting written, repeats folded.
  static std::vector<std::pair<bool, bool>> LineStates(const ScriptedSerialDevice& line) {
    std::vector<std::pair<bool, bool>> states;
    for (const SerialSettings& settings : line.configurations()) {
      std::pair<bool, bool> state{settings.dtr != 0, settings.rts};
      if (states.empty() || states.back() != state) states.push_back(state);
    }
    return states;
  }
};

TEST_F(BridgeLoopTest, EchoesEveryByteBeforeAnswering) {
  kennwort = 0x4a07;
  const std::vector<std::uint8_t> stray = {0x11, 0x0E, 0x22};
  const auto identification = bytes_of(cs_identification_telegram());
  ScriptedSerialDevice& line = UseLine({Step{Join({stray, identification})}});
  const std::string printed = Run();
  EXPECT_EQ(line.written(), Join({stray, identification, bytes_of(cs_ack_value_telegram(0x4a07))}));
  EXPECT_EQ(printed, "== stop\n");
  EXPECT_FALSE(line.is_open()) << "the loop closes ComfortSoft's port when it ends";
}

TEST_F(BridgeLoopTest, ZeroInsideTelegramDoesNotRestartIt) {
  // A read whose index byte is 0x0D: the second 0x0D is data, not a new start.
  const CsTelegram read = cs_read_telegram(0x180, 0x000d);
  ScriptedSerialDevice& line = UseLine({Step{bytes_of(read)}});
  Run();
  const std::vector<std::uint8_t> written = line.written();
  ASSERT_EQ(written.size(), 24u);
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + 12), bytes_of(read));
  EXPECT_EQ(written[12], 0x03) << "answered by 0x180";
}

TEST_F(BridgeLoopTest, BytesWaitingAtStartAreEchoedAndDropped) {
  ScriptedSerialDevice& line = UseLine();
  const auto identification = bytes_of(cs_identification_telegram());
  line.queue_input(identification);
  Run();
  EXPECT_EQ(line.written(), identification) << "drained: echoed, but no answer";
}

TEST_F(BridgeLoopTest, LineErrorDropsPartialTelegram) {
  kennwort = 0x0102;
  const auto identification = bytes_of(cs_identification_telegram());
  const std::vector<std::uint8_t> half(identification.begin(), identification.begin() + 6);
  ScriptedSerialDevice& line = UseLine({Step{half}, Step{{}, 0, CE_FRAME}, Step{identification}});
  Run();
  EXPECT_EQ(line.written(), Join({half, identification, bytes_of(cs_ack_value_telegram(0x0102))}));
}

TEST_F(BridgeLoopTest, RtsAndDtrFollowCtsWithoutWritingBytes) {
  ScriptedSerialDevice& line = UseLine({Step{{}, MS_CTS_ON}, Step{{}, MS_CTS_ON}, Step{{}, 0}});
  Run();
  EXPECT_TRUE(line.written().empty());
  const std::vector<std::pair<bool, bool>> states = LineStates(line);
  // Opened with both on; off at the loop's start; RTS then DTR on with CTS; both off again.
  const std::vector<std::pair<bool, bool>> expected = {{true, true},  {true, false}, {false, false},
                                                       {false, true}, {true, true},  {true, false},
                                                       {false, false}};
  EXPECT_EQ(states, expected);
}

TEST_F(BridgeLoopTest, CtsOnAtStartSwitchesLinesOnInFirstPass) {
  ScriptedSerialDevice& line = UseLine();
  line.set_modem_lines(MS_CTS_ON);
  Run();
  // Off at the loop's start, on again in its first pass, dropped when the port closes.
  const std::vector<std::pair<bool, bool>> expected = {
      {true, true}, {true, false}, {false, false}, {false, true}, {true, true}, {false, false}};
  EXPECT_EQ(LineStates(line), expected);
  EXPECT_TRUE(line.written().empty());
}

// CTS is read where it can have changed, by the device's way of telling its changes.
class CtsLookTest : public BridgeLoopTest {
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
TEST_F(CtsLookTest, NeverReadsCtsOnADeviceWithoutModemLines) {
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
TEST_F(CtsLookTest, ReadsCtsWhenTheDeviceReportsAChange) {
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
TEST_F(CtsLookTest, LooksEveryMillisecondAtACtsTheDeviceDoesNotReport) {
  kennwort = 0x0102;
  ScriptedSerialDevice& line = UseLineTelling(
      ModemChanges::polled,
      {Step{bytes_of(cs_identification_telegram())}, Step{{}, MS_CTS_ON}, Step{{}, 0}});
  Run();
  const std::vector<int> timeouts = clock_.Timeouts();
  for (int timeout_ms : timeouts) EXPECT_EQ(timeout_ms, cts_look_ms);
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
TEST_F(CtsLookTest, AnIdleWaitEndsWhenTheNextLookIsDue) {
  ScriptedSerialDevice& line = UseLineTelling(ModemChanges::polled, {});
  const std::int64_t starts[] = {0, 0x7FFF'FFFF, 0xFFFF'FFFF, 0x3'7FFF'FFFF, 0x3'FFFF'FFFF};
  struct {
    int since_look_ms;
    int wait_limit_ms;
    bool looks;
  } cases[] = {{0, cts_look_ms, false}, {cts_look_ms, 0, true}, {5 * cts_look_ms, 0, true}};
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
