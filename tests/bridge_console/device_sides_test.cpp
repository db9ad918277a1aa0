// The device sides the console program never selects but the module carries: forwarding to
// an optical interface on a second port, and a CAN server over TCP.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge_loop.h"
#include "tests/bridge_console/bridge_fixture.h"
#include "tests/support/borrowed_serial_device.h"
#include "tests/support/loopback_server.h"

namespace {

using Step = ScriptedComfortSoftLine::Step;

// Inherits the filter flags so that a test can set them by name and pass itself to Execute.
class DeviceSidesTest : public BridgeTest, protected FilterFlags {
 protected:
  // Deleting null does nothing, so this also suits tests that never set second_port and those
  // whose loop has already removed it.
  void TearDown() override {
    delete second_port;
    second_port = nullptr;
    BridgeTest::TearDown();
  }
};

// The line sets the stop flag on its third empty poll after the steps run out, so these four steps
// let the loop go on until the seventh poll that finds nothing.
TEST_F(DeviceSidesTest, NullModemForwardsBothWaysAndShowsBlocks) {
  const CsTelegram request = cs_read_telegram(0x180, 0x000c);
  ScriptedSerialDevice& comfortsoft =
      UseLine({Step{bytes_of(request)}, Step{{}, 0, CE_BREAK}, Step{}, Step{}});
  ScriptedSerialDevice optical;
  // The last two bytes are the sum of the ten before them, high byte first: 495 is 0x01EF. The
  // value 0x00D7 is 215, which the Elster line shows as 21.5.
  const std::vector<std::uint8_t> answer = {0x03, 0x00, 0x0D, 0x02, 0x00, 0xFA,
                                            0x00, 0x0C, 0x00, 0xD7, 0x01, 0xEF};
  optical.queue_input(answer);
  // The loop deletes second_port when it ends, so the port must come from new. It only borrows the
  // recorder, which therefore outlives it and can still be examined afterwards.
  second_port = new BridgePort(std::make_unique<BorrowedSerialDevice>(optical));
  second_port->SetDeviceName("COM8");
  device_side = dsNullModem;
  ASSERT_TRUE(second_port->InitCOM());

  // These two flags add the "recv:" and "send:" dump lines to the Elster line.
  recv_telegram = true;
  can_telegram = true;
  testing::internal::CaptureStdout();
  Execute(*this);
  const std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_EQ(optical.written(), bytes_of(request));
  EXPECT_EQ(comfortsoft.written(), answer) << "forwarded unchanged, no echo";
  EXPECT_EQ(printed,
            "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"
            "recv:      180 00 [7] d2 00 fa 00 0c 00 d7     .......\n"
            "send:      680 00 [7] 31 00 fa 00 0c 00 00     1......\n"
            "== stop\n");
  // A break from ComfortSoft goes out on both lines.
  EXPECT_EQ(comfortsoft.breaks().size(), 2u);
  EXPECT_EQ(optical.breaks().size(), 2u);
  EXPECT_FALSE(optical.dtr());
  EXPECT_EQ(second_port, nullptr) << "the second port is removed when the loop ends";
}

TEST_F(DeviceSidesTest, CanServerSideAnswersThroughTheServer) {
  LoopbackServer server({LoopbackServer::Step().Send("03000d0200fa000c00d701ef\n")});
  ScriptedSerialDevice& comfortsoft = UseLine();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(open_device_side(dsCanServer, 0, 1000, "127.0.0.1", false));
  // The link has port 5524 after an open with 0. These checks come before SetPort, which then
  // points the link at the test's own server.
  EXPECT_EQ(can_server_link.Port, 5524);
  EXPECT_FALSE(can_server_link.CheckLeadingCR);
  can_server_link.SetPort(server.port());
  const CsTelegram request = cs_read_telegram(0x180, 0x000c);
  // Called directly, without the loop, so nothing echoes the request and the line holds the answer
  // alone.
  handle_telegram(request.data(), filters());
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0], cs_hex(request) + "\n\n");
  const std::vector<std::uint8_t> answer = {0x03, 0x00, 0x0D, 0x02, 0x00, 0xFA,
                                            0x00, 0x0C, 0x00, 0xD7, 0x01, 0xEF};
  EXPECT_EQ(comfortsoft.written(), answer);
  EXPECT_NE(printed.find("Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"), std::string::npos)
      << printed;
}

}  // namespace

namespace {

// Opens the server side before each test and discards what that prints, so Handle returns only the
// output of its own telegram. Each test must still set the port of its server.
class CanServerAnswersTest : public DeviceSidesTest {
 protected:
  void SetUp() override {
    DeviceSidesTest::SetUp();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(open_device_side(dsCanServer, 0, 1000, "127.0.0.1", false));
    testing::internal::GetCapturedStdout();
  }

  // Only the Elster lines, as quendel_dos shows them.
  std::string Handle(const CsTelegram& request) {
    testing::internal::CaptureStdout();
    handle_telegram(request.data(), filters());
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(CanServerAnswersTest, TwoFailedDeviceIdAnswersBlockLaterProbes) {
  // Ten bytes of 0xAA add up to 1700, which is 0x06A4, so the sum at the end matches.
  const std::string failed = "aaaaaaaaaaaaaaaaaaaa06a4\n";
  // The third answer stands ready although it must stay unused: a probe that got through would be
  // served and counted in requests().
  LoopbackServer server({LoopbackServer::Step().Send(failed), LoopbackServer::Step().Send(failed),
                         LoopbackServer::Step().Send(failed)});
  can_server_link.SetPort(server.port());
  ScriptedSerialDevice& comfortsoft = UseLine();
  const CsTelegram probe = cs_read_telegram(0x180, 0x000b);
  const int bucket = can_id_hash(0x180);
  // The count must start at 0, or the block would set in before the second probe.
  ASSERT_EQ(device_id_failures[bucket], 0);

  Handle(probe);
  Handle(probe);
  EXPECT_EQ(device_id_failures[bucket], 2);
  Handle(probe);
  EXPECT_EQ(server.requests().size(), 2u) << "the third probe must not reach the server";
  // A blocked probe does not raise the count further, yet ComfortSoft still gets a failed
  // acknowledgement for it, the third one expected below.
  EXPECT_EQ(device_id_failures[bucket], 2);
  const std::vector<std::uint8_t> failed_ack = bytes_of(cs_ack_telegram(false));
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), failed_ack.begin(), failed_ack.end());
  EXPECT_EQ(comfortsoft.written(), expected);
}

// The first ten bytes add up to 935, which is 0x03A7, but the text ends in bbcc. The raw line
// appears although the test sets no filter flag.
TEST_F(CanServerAnswersTest, AnswerThatIsNeitherFrameNorAckIsShownRaw) {
  LoopbackServer server({LoopbackServer::Step().Send("112233445566778899aabbcc\n")});
  can_server_link.SetPort(server.port());
  UseLine();
  const std::string printed = Handle(cs_read_telegram(0x180, 0x000c));
  EXPECT_NE(printed.find("recv: 112233445566778899aabbcc\n"), std::string::npos) << printed;
}

}  // namespace
