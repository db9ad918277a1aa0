// The bridge loop on a scripted ComfortSoft line: echo, telegram gathering, line errors,
// CTS copied to RTS and DTR, and the orderly end.

#include "bridge/bridge_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bridge/loop_wait.h"
#include "tests/bridge_console/bridge_fixture.h"

namespace {

using Step = ScriptedComfortSoftLine::Step;

class BridgeLoopTest : public BridgeTest {};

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

}  // namespace
