/*
 * Drives the relay one pass at a time between a CAN side that has no receive thread and a
 * ComfortSoft port on a scripted device, and compares what comes out at both ends. Bus frames go
 * in through the server's ring and come out as twelve-byte telegrams among the device's written
 * bytes. Telegrams go in as device input and come out as frames recorded by the driver or as
 * answers written to the device. A pass takes at most one of each, so a test queues its input
 * first and then runs as many passes as that input needs. The last test checks the sorting of
 * requests by itself, without a relay.
 */
#include "tools/frameferry/frame_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "protocol/scan_table.h"
#include "tests/support/can_frames.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/test_clock.h"

namespace {

// The CAN side without its thread: frames are put into the ring by the test, sends are
// recorded by the driver.
class RecordingDriver : public KCanDriver {
 public:
  std::int32_t Close() override { return 0; }
  bool IsOpen() override { return true; }
  // Nothing arrives by way of the driver, so the ring is the one source of bus frames.
  bool Receive(KCanFrame&) override { return false; }
  std::int32_t Spare() override { return 0; }
  // Records the frame before it answers, so a refused frame stands in sent as well.
  bool Send(const KCanFrame& frame) override {
    sent.push_back(frame);
    return accept;
  }

  std::vector<KCanFrame> sent;
  bool accept = true;
};

// The using declaration makes PutFrame public, so that a test can fill the ring itself.
class RingOnlyServer : public KCanServer {
 public:
  using KCanServer::PutFrame;
};

// ComfortSoft's port on a scripted device, with a clock that stands still and waits that
// return at once, so that the port's own line assembly runs as on a quick line.
class FrameRelayTest : public testing::Test {
 protected:
  FrameRelayTest() {
    auto owned = std::make_unique<RecordingDriver>();
    // The raw pointer is taken before the move, which leaves owned null; the tests reach the
    // driver through it while can_side holds it. The scripted device below is handed over in the
    // same way.
    driver = owned.get();
    can_side.DriverKind = 1;
    can_side.SetDriver(std::move(owned));

    auto line = std::make_unique<ScriptedSerialDevice>();
    device = line.get();
    comfortsoft = std::make_unique<KCanCS>(std::move(line));
    clock.Set(100000);
    comfortsoft->SetClock(clock);
  }
  // The port is opened here because ASSERT_TRUE returns from its function and so cannot stand in a
  // constructor; when it fails here, gtest skips the test's body.
  void SetUp() override {
    ASSERT_TRUE(comfortsoft->Init("COM3"));
    comfortsoft->CheckLeadingCR = true;
  }
  // scan_kennwort is a global that a test may set, so the value read when the fixture was built
  // goes back for the tests that follow.
  ~FrameRelayTest() override { scan_kennwort = saved_kennwort; }

  // Runs one pass and returns what it printed.
  std::string pass(bool trace, bool print_only = false) {
    // Each call builds a new relay, so whatever must last from one pass to the next, such as a
    // half-received telegram, has to live in comfortsoft or can_side.
    FrameRelay relay(can_side, *comfortsoft, trace, print_only);
    testing::internal::CaptureStdout();
    relay.Pass();
    return testing::internal::GetCapturedStdout();
  }

  // Queues count bytes of the telegram starting at from, the whole telegram by default. from +
  // count must not exceed 12; a telegram in two parts is (0, 5) and then (5, 7).
  void from_comfortsoft(const CsTelegram& telegram, size_t from = 0, size_t count = 12) {
    device->queue_input(
        std::vector<std::uint8_t>(telegram.begin() + from, telegram.begin() + from + count));
  }
  // What went to ComfortSoft, telegram by telegram.
  std::vector<CsTelegram> to_comfortsoft() const {
    // Holds everything written since the fixture was built, so the counts add up over the passes
    // of a test. Bytes beyond the last whole telegram fail the check and are left out of the list.
    const std::vector<std::uint8_t> sent = device->written();
    EXPECT_EQ(sent.size() % 12, 0u);
    std::vector<CsTelegram> telegrams(sent.size() / 12);
    for (size_t i = 0; i < telegrams.size(); ++i)
      std::copy_n(sent.begin() + static_cast<std::ptrdiff_t>(i * 12), 12, telegrams[i].begin());
    return telegrams;
  }

  TestClock clock{TestClock::Readings::standing};
  RingOnlyServer can_side;
  RecordingDriver* driver = nullptr;
  ScriptedSerialDevice* device = nullptr;  // owned by comfortsoft
  std::unique_ptr<KCanCS> comfortsoft;
  std::uint16_t saved_kennwort = scan_kennwort;
};

// Puts the listed bytes at the front and leaves the rest zero, the sum in bytes 10 and 11
// included; cs_seal has to follow where the port is to accept the telegram. The list may hold
// twelve values at most, as the copy does not check.
CsTelegram bytes(std::initializer_list<std::uint8_t> list) {
  CsTelegram telegram{};
  std::copy(list.begin(), list.end(), telegram.begin());
  return telegram;
}

TEST_F(FrameRelayTest, EveryFrameReachesComfortSoftAsTwelveBytes) {
  struct Case {
    KCanFrame frame;
    CsTelegram telegram;
  };
  KCanFrame extended = MakeFrame(0x680 | KCanFrame::extended_flag, {0x31, 0x00, 0xFA, 0x00, 0x0C});
  // In the first case id 0x180 / 0x80 gives byte 0 = 03, and the data byte D2 splits into 0D and
  // 02. The last two bytes are the sum of the first ten, high byte first: 03 + 0D + 02 + FA + 0C +
  // D7 = 01EF. The third frame has five data bytes and so no value; 80 08 fill its place.
  const Case cases[] = {
      // A response of 0x180 to the 0x680 group: the ordinary case.
      {MakeFrame(0x180, {0xD2, 0x00, 0xFA, 0x00, 0x0C, 0x00, 0xD7}),
       bytes({0x03, 0x00, 0x0D, 0x02, 0x00, 0xFA, 0x00, 0x0C, 0x00, 0xD7, 0x01, 0xEF})},
      // Eight data bytes: the eighth has no place, the frame still goes.
      {MakeFrame(0x180, {0x31, 0x00, 0xFA, 0x00, 0x0C, 0x01, 0x02, 0x03}),
       bytes({0x03, 0x00, 0x03, 0x01, 0x00, 0xFA, 0x00, 0x0C, 0x01, 0x02, 0x01, 0x10})},
      // An extended id: only its group and low nibble show.
      {extended, bytes({0x0D, 0x00, 0x03, 0x01, 0x00, 0xFA, 0x00, 0x0C, 0x80, 0x08, 0x01, 0x9F})},
  };
  for (const Case& c : cases) can_side.PutFrame(c.frame);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(pass(false), "");
  ASSERT_EQ(to_comfortsoft().size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(cs_hex(to_comfortsoft()[i]), cs_hex(cases[i].telegram)) << "frame " << i;
  EXPECT_TRUE(driver->sent.empty());
}

// Two frames and two requests need two passes, each adding one forwarded frame and one answer: 2,
// then 4 telegrams. The third pass finds nothing left and writes nothing.
TEST_F(FrameRelayTest, OnePassForwardsOneFrameAndReadsOneTelegram) {
  can_side.PutFrame(MakeFrame(0x180, {0xD2, 0x00, 0x0C, 0x00, 0xD7}));
  can_side.PutFrame(MakeFrame(0x301, {0xD2, 0x00, 0x0C, 0x00, 0xD8}));
  from_comfortsoft(cs_identification_telegram());
  from_comfortsoft(cs_identification_telegram());
  pass(false);
  EXPECT_EQ(to_comfortsoft().size(), 2u);  // one frame, one answer
  pass(false);
  EXPECT_EQ(to_comfortsoft().size(), 4u);
  pass(false);
  EXPECT_EQ(to_comfortsoft().size(), 4u);
}

// ComfortSoft's line is slow (a telegram takes 50 ms at 2400 baud), so frames are relayed
// while a request is still coming in; the request must survive them.
TEST_F(FrameRelayTest, HalfReceivedRequestSurvivesARelayedFrame) {
  const CsTelegram read = cs_read_telegram(0x180, 0x000C);
  from_comfortsoft(read, 0, 5);
  // Five of twelve bytes make no telegram yet, so this pass has to keep them. The next one
  // forwards the frame and completes the request with the other seven.
  pass(false);
  can_side.PutFrame(MakeFrame(0x301, {0xD2, 0x00, 0xFA, 0x00, 0x0C, 0x00, 0xD8}));
  from_comfortsoft(read, 5, 7);
  pass(false);
  EXPECT_EQ(to_comfortsoft().size(), 1u);
  ASSERT_EQ(driver->sent.size(), 1u);
  EXPECT_EQ(driver->sent[0].GetElsterIndex(), 0x000C);
}

TEST_F(FrameRelayTest, TracePrintsEachForwardedFrame) {
  can_side.PutFrame(MakeFrame(0x180, {0xD2, 0x00, 0xFA, 0x00, 0x0C, 0x00, 0xD7}));
  EXPECT_EQ(pass(true), "     180 00 [7] d2 00 fa 00 0c 00 d7     .......\n");
  EXPECT_EQ(to_comfortsoft().size(), 1u);
}

TEST_F(FrameRelayTest, PrintOnlyShowsDumpLineAndTelegramAndLeavesComfortSoftAlone) {
  can_side.PutFrame(MakeFrame(0x180, {0xD2, 0x00, 0xFA, 0x00, 0x0C, 0x00, 0xD7}));
  // This request must stay unread: printing only, the relay does not even call Read on the port.
  from_comfortsoft(cs_identification_telegram());
  EXPECT_EQ(pass(false, true),
            "     180 00 [7] d2 00 fa 00 0c 00 d7     .......\n"
            "03000d0200fa000c00d701ef\n");
  EXPECT_TRUE(to_comfortsoft().empty());
  EXPECT_EQ(device->calls(ScriptedSerialDevice::Call::Read), 0);
}

TEST_F(FrameRelayTest, IdentificationIsAnsweredInThePassWithTheDeviceCode) {
  scan_kennwort = 0x1203;
  // Another form of the identification, with a value of its own (12 34) in bytes 8 and 9. The
  // answer carries the device code 0x1203 all the same.
  CsTelegram short_form = bytes({0x0D, 0x00, 0x00, 0x00, 0x00, 0xFA, 0x01, 0x5B, 0x12, 0x34});
  cs_seal(short_form);
  from_comfortsoft(cs_identification_telegram());
  from_comfortsoft(short_form);
  EXPECT_EQ(pass(false), "");
  EXPECT_EQ(pass(false), "");
  ASSERT_EQ(to_comfortsoft().size(), 2u);
  for (const CsTelegram& answer : to_comfortsoft())
    EXPECT_EQ(cs_hex(answer), cs_hex(cs_ack_value_telegram(0x1203)));
  EXPECT_TRUE(driver->sent.empty());
}

TEST_F(FrameRelayTest, ReadGoesOntoTheBusAndComfortSoftWaitsForTheAnswerFrame) {
  // Sender byte 0D becomes id 0x0D * 0x80 = 0x680, and receiver 03 with type 01 are packed into
  // the first data byte, 31. The pass writes nothing to ComfortSoft, since the answer is to come
  // later as a bus frame.
  from_comfortsoft(cs_read_telegram(0x180, 0x000C));
  EXPECT_EQ(pass(false), "");
  EXPECT_TRUE(to_comfortsoft().empty());
  ASSERT_EQ(driver->sent.size(), 1u);
  const KCanFrame& sent = driver->sent[0];
  EXPECT_EQ(sent.id, 0x680u);
  EXPECT_EQ(sent.len, 7);
  const std::uint8_t data[7] = {0x31, 0x00, 0xFA, 0x00, 0x0C, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(sent.data, data, 7), 0);
  EXPECT_NE(sent.day, 0u);  // stamped with the time it was taken
}

TEST_F(FrameRelayTest, TracePrintsASentReadOnly) {
  from_comfortsoft(cs_read_telegram(0x180, 0x000C));
  std::string printed = pass(true);
  EXPECT_NE(printed.find("     680 00 [7] 31 00 fa 00 0c 00 00     1......\n"), std::string::npos)
      << printed;

  // From here the bus refuses the read: it is not traced, although the driver was asked to send
  // it.
  driver->accept = false;
  from_comfortsoft(cs_read_telegram(0x180, 0x000C));
  EXPECT_EQ(pass(true), "");
  EXPECT_TRUE(to_comfortsoft().empty());  // a read that could not go out gets no answer
}

TEST_F(FrameRelayTest, TelegramsThatAreNoReadGetTheFailedAcknowledgement) {
  // Each of these misses being a read by one detail: group 0 with a byte 5 other than FA (three
  // times), a receiver byte 4 of 0x10 where 0x0F is the last that passes, and type 02 in place of
  // 01.
  CsTelegram read_group0_fb = bytes({0x0D, 0x00, 0x00, 0x01, 0x00, 0xFB, 0x00, 0x0C});
  CsTelegram read_group0_10 = bytes({0x0D, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00, 0x0C});
  CsTelegram read_group0_short = bytes({0x0D, 0x00, 0x00, 0x01, 0x00, 0x0C});
  CsTelegram read_receiver_16 = bytes({0x0D, 0x00, 0x03, 0x01, 0x10, 0xFA, 0x00, 0x0C});
  CsTelegram response = bytes({0x0D, 0x00, 0x03, 0x02, 0x00, 0xFA, 0x00, 0x0C});
  for (CsTelegram* t :
       {&read_group0_fb, &read_group0_10, &read_group0_short, &read_receiver_16, &response})
    cs_seal(*t);
  const CsTelegram others[] = {cs_write_telegram(0x180, 0x000C, 0x0123),
                               cs_write_short_telegram(0x301, 0x0C, 0x0045),
                               read_group0_fb,
                               read_group0_10,
                               read_group0_short,
                               read_receiver_16,
                               response};
  for (const CsTelegram& t : others) {
    from_comfortsoft(t);
    const std::string printed = pass(false);
    EXPECT_EQ(printed.rfind("no answer> ", 0), 0u) << cs_hex(t) << ": " << printed;
    EXPECT_EQ(printed.back(), '\n');
  }
  // One failed acknowledgement for each telegram: ten bytes AA and their sum, 10 * 0xAA = 0x06A4.
  // None of the telegrams reached the bus.
  ASSERT_EQ(to_comfortsoft().size(), std::size(others));
  for (const CsTelegram& answer : to_comfortsoft())
    EXPECT_EQ(cs_hex(answer), "aaaaaaaaaaaaaaaaaaaa06a4");
  EXPECT_TRUE(driver->sent.empty());
}

TEST_F(FrameRelayTest, NoAnswerLineShowsTheRequestAndTraceSilencesIt) {
  from_comfortsoft(cs_write_telegram(0x180, 0x000C, 0x0123));
  const std::string printed = pass(false);
  EXPECT_NE(printed.find("     680 00 [7] 30 00 fa 00 0c 01 23     0.....#\n"), std::string::npos)
      << printed;

  // Trace drops only the printed line; the failed acknowledgement is still sent, so there are two
  // by the end.
  from_comfortsoft(cs_write_telegram(0x180, 0x000C, 0x0123));
  EXPECT_EQ(pass(true), "");
  ASSERT_EQ(to_comfortsoft().size(), 2u);
  EXPECT_EQ(cs_hex(to_comfortsoft()[1]), cs_hex(cs_ack_telegram(false)));
}

TEST_F(FrameRelayTest, TelegramFromAnImpossibleSenderIsDropped) {
  // A right sum, but byte 0 has no place in an 11-bit id.
  CsTelegram bad_sender = cs_read_telegram(0x180, 0x000C);
  // 0x1D * 0x80 = 0xE80 lies above 0x7FF, the highest 11-bit id. Sealing comes after the change,
  // so that the sender and not a wrong sum is what gets the telegram dropped.
  bad_sender[0] = 0x1D;
  cs_seal(bad_sender);
  from_comfortsoft(bad_sender);
  EXPECT_EQ(pass(false), "");
  EXPECT_TRUE(to_comfortsoft().empty());
  EXPECT_TRUE(driver->sent.empty());
}

TEST(ComfortSoftRequestKind, SortsTelegramsAsTheRelayAnswersThem) {
  struct Case {
    CsTelegram telegram;
    ComfortSoftRequest kind;
  };
  // The telegrams built by bytes() here are not sealed: the sorting does not depend on the sum.
  CsTelegram short_init = bytes({0x0D, 0x00, 0x00, 0x00, 0x00, 0xFA, 0x01, 0x5B, 0xFF, 0xFF});
  const Case cases[] = {
      {cs_identification_telegram(), ComfortSoftRequest::identification},
      {short_init, ComfortSoftRequest::identification},
      {cs_read_telegram(0x180, 0x000C), ComfortSoftRequest::read},
      {cs_read_telegram(0x000, 0x000C), ComfortSoftRequest::read},  // 0xFA to group 0
      {bytes({0x0D, 0x00, 0x03, 0x01, 0x0F, 0x0C}), ComfortSoftRequest::read},
      {bytes({0x0D, 0x00, 0x00, 0x01, 0x00, 0xFB}), ComfortSoftRequest::other},
      {bytes({0x0D, 0x00, 0x03, 0x01, 0x10, 0xFA}), ComfortSoftRequest::other},
      {cs_write_telegram(0x180, 0x000C, 1), ComfortSoftRequest::other},
  };
  for (const Case& c : cases)
    EXPECT_EQ(comfortsoft_request_kind(c.telegram.data()), c.kind) << cs_hex(c.telegram);
}

}  // namespace
