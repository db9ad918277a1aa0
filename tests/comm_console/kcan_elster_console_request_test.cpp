// The request client in the console programs' form, on a scripted bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/elster_request_fixture.h"
#include "tests/support/scripted_elster.h"

namespace {

using elster_request::device;
using elster_request::geraete_id;

// Runs one elster_request exchange at a time through bus.elster.SendRequest on a scripted bus and
// checks the result, the polls, pauses and frames sent, and what is left in RxFrame. A test first
// tells the driver what to hand back for the request, then sends it, since the reply is produced
// while SendRequest polls. The fixtures differ in the driver kind they pass down, 1 or 2, and the
// last suite runs the exchange over a line instead.
class ConsoleRequest : public ElsterRequestFixture {
 protected:
  explicit ConsoleRequest(std::uint8_t driver_kind = 1) : ElsterRequestFixture(driver_kind) {}
};

TEST_F(ConsoleRequest, AnswerNotAwaitedIsAwaitedAllTheSame) {
  // With false as second argument the single try still polls 50 times before it gives up, so a
  // reply arriving meanwhile is found.
  EXPECT_FALSE(bus.elster.SendRequest(1, false, 50));
  EXPECT_EQ(bus.PollCount(), 50);

  bus.driver->Answer(request, answer, 4);
  EXPECT_TRUE(bus.elster.SendRequest(1, false, 50));
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, answer));
}

TEST_F(ConsoleRequest, ThreeSilentTriesPollAndPauseAsTheWindowForm) {
  EXPECT_FALSE(bus.elster.SendRequest(3, true, 50));
  EXPECT_EQ(bus.driver->Sent().size(), 3u);
  // Each silent try polls 400 times, 3 x 400 = 1200. The 600 pauses stand between tries, so three
  // tries make two, with none after the last.
  EXPECT_EQ(bus.PollCount(), 1200);
  EXPECT_EQ(bus.Pauses(), (std::vector<int>{600, 600}));
}

TEST_F(ConsoleRequest, AcknowledgedCopyIsPassedOver) {
  bus.driver->SetAcknowledge(true, 1);
  bus.driver->Answer(request, answer, 6);
  EXPECT_TRUE(bus.elster.SendRequest(3, true, 50));
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, answer));
  // The copy neither ends the try nor causes a repeat.
  EXPECT_EQ(bus.driver->Sent().size(), 1u);
}

TEST_F(ConsoleRequest, FirstFrameThatIsNoAnswerEndsTheRequest) {
  // This frame comes from 0x301 and is addressed to 0x180, so it cannot answer the request. The
  // two tries left are not used, and RxFrame keeps the frame although the result is false.
  const KCanFrame other = ElsterAnswer(0x301, 0x180, geraete_id, 7);
  bus.driver->Answer(request, other, 2);
  EXPECT_FALSE(bus.elster.SendRequest(3, true, 50));
  EXPECT_EQ(bus.driver->Sent().size(), 1u);
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, other));
}

class ConsoleRequestTelegramDriver : public ConsoleRequest {
 protected:
  ConsoleRequestTelegramDriver() : ConsoleRequest(2) {}
};

TEST_F(ConsoleRequestTelegramDriver, FrameWithTheRequestsOwnIdAndDataIsTheAnswer) {
  KCanFrame own_answer = request;
  // One changed byte is enough to tell the frame from a copy of the request, although id and the
  // other bytes are equal.
  own_answer.data[0] = 0x32;
  bus.driver->Answer(request, own_answer, 1);
  EXPECT_TRUE(bus.elster.SendRequest(3, true, 50));
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, own_answer));
}

TEST_F(ConsoleRequestTelegramDriver, FirstFrameOfLengthZeroEndsTheRequestWithFalse) {
  KCanFrame empty;
  empty.id = ScriptedElster::own_id;
  bus.driver->Answer(request, empty, 1);
  // This proper answer comes second and is not reached: the empty frame has already ended the
  // request.
  bus.driver->Answer(request, answer, 2);
  EXPECT_FALSE(bus.elster.SendRequest(3, true, 50));
  EXPECT_EQ(bus.elster.RxFrame.len, 0);
  EXPECT_EQ(bus.driver->Sent().size(), 1u);
}

TEST_F(ConsoleRequestTelegramDriver, OnlyAnExactCopyOfTheRequestIsPassedOver) {
  // A line that hands back what was sent gives the request itself first.
  bus.driver->SetAcknowledge(true, 1);
  bus.driver->Answer(request, answer, 3);
  EXPECT_TRUE(bus.elster.SendRequest(1, true, 50));
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, answer));
}

// A request through the SLCAN driver on a line, to an adapter that acknowledges each sent
// frame with "z" and one that does not.
class ConsoleRequestOnALine : public ::testing::TestWithParam<bool> {};

TEST_P(ConsoleRequestOnALine, AnswerIsFoundBehindTheAcknowledgement) {
  ExpectAnswerFoundOnALine(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Adapters, ConsoleRequestOnALine, ::testing::Bool(), AdapterName);

}  // namespace
