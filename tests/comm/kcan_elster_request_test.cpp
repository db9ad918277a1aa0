// The request client in the window programs' form, on a scripted bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/stop_signal.h"
#include "platform/wait_clock.h"
#include "tests/support/can_frames.h"
#include "tests/support/case_printing.h"
#include "tests/support/elster_request_fixture.h"
#include "tests/support/scripted_elster.h"
#include "tests/support/stop_test_process.h"
#include "tests/support/thread_wakeups.h"

namespace {

using case_printing::PrintTo;

using elster_request::device;
using elster_request::geraete_id;

// Brings the scripted bus, the request and its answer from the base fixture. The default argument
// gives the constructor without parameters that TEST_F needs, while a derived fixture can pass
// another driver kind.
class ElsterRequest : public ElsterRequestFixture {
 protected:
  explicit ElsterRequest(std::uint8_t driver_kind = 1) : ElsterRequestFixture(driver_kind) {}
};

// The answer is scripted for the first send, so a request that sent even once would leave a trace
// both in the sent list and in the clock's waits.
TEST_F(ElsterRequest, ZeroTriesSendNothing) {
  bus.driver->Answer(request, answer, 1);
  EXPECT_FALSE(bus.elster.SendRequest(0, true, 50));
  EXPECT_TRUE(bus.driver->Sent().empty());
  EXPECT_TRUE(bus.NothingWaited());
}

// Pauses belong between tries, so a single try ends with its last poll. All 50 polls run because
// nothing on the bus ends them early.
TEST_F(ElsterRequest, OneTryWithoutAnswerPollsItsPollsAndDoesNotPause) {
  EXPECT_FALSE(bus.elster.SendRequest(1, true, 50));
  ASSERT_EQ(bus.driver->Sent().size(), 1u);
  EXPECT_TRUE(SameFrame(bus.driver->Sent()[0], request));
  EXPECT_EQ(bus.PollCount(), 50);
  EXPECT_TRUE(bus.Pauses().empty());
}

// A poll number of zero or below still sends once but waits for nothing, so the scripted answer is
// never taken. The smallest 32-bit value is among them because counting it down would overflow.
TEST_F(ElsterRequest, OneTryWithoutPollsSendsAndGivesUp) {
  bus.driver->Answer(request, answer, 1);
  for (const std::int32_t polls : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    // The clock's record is emptied for each number so that every check sees only its own request.
    // The driver's sent list is not emptied, hence the three sends counted at the end.
    bus.clock.ClearWaits();
    EXPECT_FALSE(bus.elster.SendRequest(1, true, polls)) << polls;
    EXPECT_TRUE(bus.NothingWaited()) << polls;
  }
  EXPECT_EQ(bus.driver->Sent().size(), 3u);
}

// The pause fills up what the polls leave of a second: 50 polls take 400 ms here, so 600 ms
// remain. After the last try there is nothing to wait for, and the request ends at 400 + 600 + 400
// + 600 + 400 = 2400 ms.
TEST_F(ElsterRequest, EveryTryButTheLastLastsOneSecond) {
  EXPECT_FALSE(bus.elster.SendRequest(3, true, 50));
  EXPECT_EQ(bus.driver->Sent().size(), 3u);
  const std::vector<std::string> expected{"poll 400", "pause 600", "poll 400", "pause 600",
                                          "poll 400"};
  EXPECT_EQ(bus.Timeline(), expected);
}

// A try whose send failed has nothing to poll for, so its pause is the whole 1000 ms instead of
// the 600 ms left after polling. The driver lists only the send that succeeded, which is why one
// frame is counted for two tries.
TEST_F(ElsterRequest, FailedSendPausesTheWholeSecondAndTriesAgain) {
  bus.driver->FailSends(1);
  bus.driver->Answer(request, answer, 3);
  EXPECT_TRUE(bus.elster.SendRequest(2, true, 50));
  EXPECT_EQ(bus.driver->Sent().size(), 1u);
  EXPECT_EQ(bus.Pauses(), std::vector<int>{1000});
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, answer));
}

// The poll that brings the answer counts as well, so the count is 10 and the remaining 40 polls
// are not made.
TEST_F(ElsterRequest, AnswerEndsTheRequestAndStaysInRxFrame) {
  bus.driver->Answer(request, answer, 10);
  EXPECT_TRUE(bus.elster.SendRequest(1, true, 50));
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, answer));
  EXPECT_EQ(bus.PollCount(), 10) << "the answer came due with the tenth poll";
}

TEST_F(ElsterRequest, AnswerToALaterTryEndsTheRequestThere) {
  int sends = 0;
  // The responder runs for each sent frame and hands out the answer for the second one only. The
  // first try therefore polls to its end and pauses 600 ms, and the third try is never started.
  bus.driver->SetResponder(
      [&](const KCanFrame&) {
        return ++sends == 2 ? std::vector<KCanFrame>{answer} : std::vector<KCanFrame>{};
      },
      5);
  EXPECT_TRUE(bus.elster.SendRequest(3, true, 50));
  EXPECT_EQ(bus.driver->Sent().size(), 2u);
  EXPECT_EQ(bus.Pauses(), std::vector<int>{600});
}

// One foreign frame is enough to end the whole request, not just the try: two tries are left, yet
// there is no second send and no pause. The real answer comes later and is not looked at, so
// RxFrame still holds the foreign frame.
TEST_F(ElsterRequest, FirstFrameThatIsNoAnswerEndsTheRequestWithTriesLeft) {
  // Another device talking to someone else, then the real answer.
  const KCanFrame other = ElsterAnswer(0x301, 0x180, geraete_id, 7);
  bus.driver->Answer(request, other, 2);
  bus.driver->Answer(request, answer, 4);
  EXPECT_FALSE(bus.elster.SendRequest(3, true, 50));
  EXPECT_EQ(bus.driver->Sent().size(), 1u);
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, other));
  EXPECT_TRUE(bus.Pauses().empty());
}

TEST_F(ElsterRequest, FramesWaitingBeforeATryAreDrained) {
  const KCanFrame stale = ElsterAnswer(device, ScriptedElster::own_id, geraete_id, 0x1111);
  bus.driver->Inject(stale);
  bus.driver->Inject(MakeFrame(0x500, {0x01, 0x02}));
  // Injected frames reach the ring through the receive thread. Without this wait they could arrive
  // after the request has emptied the ring, and would then count as received during the try.
  ASSERT_TRUE(bus.driver->WaitSettled());
  EXPECT_FALSE(bus.elster.SendRequest(1, true, 50)) << "a waiting answer counts for no try";
  EXPECT_EQ(bus.PollCount(), 50);

  // The same stale frame again, this time with a real answer to follow. The two differ only in
  // their value, so reading 0x4B02 and not 0x1111 shows which of them ended the request.
  bus.driver->Inject(stale);
  ASSERT_TRUE(bus.driver->WaitSettled());
  bus.driver->Answer(request, answer, 2);
  EXPECT_TRUE(bus.elster.SendRequest(1, true, 50));
  EXPECT_EQ(bus.elster.RxFrame.GetElsterValue(), 0x4B02);
}

// Adapters that acknowledge each sent frame hand the request back before any answer; the copy
// is passed over, so requests work the same with and without acknowledgements.
struct AdapterCase {
  const char* name;
  bool acknowledges;
  // When false the bus carries at most the adapter's copies, so the request has to use up all its
  // tries.
  bool answered;
};

// The parameter comes in through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class ElsterRequestAdapter : public ElsterRequest,
                             public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(ElsterRequestAdapter, AcknowledgedCopyIsNeverTheAnswer) {
  const AdapterCase& adapter = GetParam();
  // The copy is due at 1 and the answer at 8, so the client meets the copy first and has to pass
  // over it to reach the answer.
  bus.driver->SetAcknowledge(adapter.acknowledges, 1);
  if (adapter.answered) bus.driver->Answer(request, answer, 8);
  EXPECT_EQ(bus.elster.SendRequest(3, true, 50), adapter.answered);
  // A silent bus must still see three sends. If the copy were taken for a frame that decides, the
  // request would end after the first.
  EXPECT_EQ(bus.driver->Sent().size(), adapter.answered ? 1u : 3u);
  if (adapter.answered) {
    EXPECT_TRUE(SameFrame(bus.elster.RxFrame, answer));
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, ElsterRequestAdapter,
                         ::testing::Values(AdapterCase{"acknowledging_answered", true, true},
                                           AdapterCase{"acknowledging_silent", true, false},
                                           AdapterCase{"plain_answered", false, true},
                                           AdapterCase{"plain_silent", false, false}),
                         CaseName());

// Passing over needs the same bytes and not only the same id. With one byte changed the frame ends
// the request like any other that is no answer, and the true answer due later is not reached.
TEST_F(ElsterRequest, ACopyWithOtherDataStillDecides) {
  // Same id as the request but other bytes: not the adapter's copy, and it answers nothing.
  KCanFrame look_alike = request;
  look_alike.data[4] = 0x0c;
  bus.driver->Answer(request, look_alike, 1);
  bus.driver->Answer(request, answer, 3);
  EXPECT_FALSE(bus.elster.SendRequest(1, true, 50));
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, look_alike));
}

// With the answer not awaited, one successful send ends the request, whatever tries are left. No
// poll is made, so the answer goes into the ring and stays there for the caller to take with
// GetFrame.
TEST_F(ElsterRequest, AnswerNotAwaitedIsTrueOnceSentAndTakesNoFrame) {
  bus.driver->Answer(request, answer, 0);
  EXPECT_TRUE(bus.elster.SendRequest(3, false, 50));
  EXPECT_TRUE(bus.NothingWaited());
  EXPECT_EQ(bus.driver->Sent().size(), 1u);
  EXPECT_FALSE(SameFrame(bus.elster.RxFrame, answer));
  // The answer still travels through the receive thread, so taking it straight after the send
  // could find the ring empty.
  ASSERT_TRUE(bus.driver->WaitSettled());
  EXPECT_TRUE(bus.elster.GetFrame()) << "the answer stays in the ring";
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, answer));
}

// Both tries fail to send, and only the first is followed by a pause. Here the result tells
// whether a frame went out at all, not whether anyone answered.
TEST_F(ElsterRequest, AnswerNotAwaitedButNotSentIsFalse) {
  bus.driver->FailSends(2);
  EXPECT_FALSE(bus.elster.SendRequest(2, false, 50));
  EXPECT_EQ(bus.Pauses(), std::vector<int>{1000});
}

// With driver kind 2 the client judges a received frame by its id and length instead of by what it
// answers. The bus underneath is still the scripted one.
class ElsterRequestTelegramDriver : public ElsterRequest {
 protected:
  ElsterRequestTelegramDriver() : ElsterRequest(2) {}
};

// Two frames carry the request's own id, one an exact echo and one with another first byte, and
// neither decides. The empty frame comes from the device itself, and RxFrame shows that it was
// taken, but without data it cannot make the request succeed.
TEST_F(ElsterRequestTelegramDriver, FramesWithTheRequestsOwnIdArePassedOver) {
  KCanFrame own_echo = request;  // the optical line hands back what was sent
  KCanFrame own_other = request;
  own_other.data[0] = 0x32;
  KCanFrame empty;
  empty.id = device;
  bus.driver->Answer(request, own_echo, 1);
  bus.driver->Answer(request, own_other, 1);
  bus.driver->Answer(request, empty, 2);
  EXPECT_FALSE(bus.elster.SendRequest(1, true, 50)) << "a frame of length 0 is no answer";
  EXPECT_EQ(bus.elster.RxFrame.id, device);
}

TEST_F(ElsterRequestTelegramDriver, FirstFrameWithDataFromAnotherIdIsTheAnswer) {
  KCanFrame own_other = request;
  own_other.data[0] = 0x32;
  // This frame comes from another device and is addressed to neither side of the request. With
  // driver kind 1 a frame from 0x301 ended the request as no answer; here it counts because its id
  // is not the request's own and it has data.
  const KCanFrame any = ElsterAnswer(0x301, 0x500, geraete_id, 1);
  bus.driver->Answer(request, own_other, 1);
  bus.driver->Answer(request, any, 2);
  EXPECT_TRUE(bus.elster.SendRequest(1, true, 50));
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, any));
}

// The expected text is made by the frames' own Print, so the test does not depend on the print
// format. The request appears twice, once for the failed send and once for the repeated one, and
// then the answer.
TEST_F(ElsterRequest, TracePrintsTheRequestAlsoWhenItsSendFailedAndEachFrameTaken) {
  bus.elster.Trace = true;
  bus.driver->FailSends(1);
  bus.driver->Answer(request, answer, 2);
  testing::internal::CaptureStdout();
  request.Print();
  request.Print();
  KCanFrame numbered = answer;
  // The receive thread numbers frames from zero, so the answer it delivers carries the counter 0,
  // and the frame printed for comparison needs the same.
  numbered.counter = 0;
  numbered.Print();
  const std::string expected = testing::internal::GetCapturedStdout();

  testing::internal::CaptureStdout();
  const bool answered = bus.elster.SendRequest(2, true, 50);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(answered);
  EXPECT_EQ(printed, expected);
}

// Tracing is on and a frame is really taken, so the empty output shows that draining itself prints
// nothing.
TEST_F(ElsterRequest, DrainedFramesAreNotPrinted) {
  bus.elster.Trace = true;
  bus.driver->Inject(answer);
  ASSERT_TRUE(bus.driver->WaitSettled());
  testing::internal::CaptureStdout();
  bus.elster.DrainFrames();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, answer)) << "RxFrame holds the last drained frame";
}

// Three abandon descriptors, of which one turns readable, as the condition turns true, at a
// chosen moment of the bus's virtual time: a device that goes away in the middle of a wait.
// Nothing else ends a wait early on a silent bus, so the request's waits show where it ended.
class AbandonAtMoment {
 public:
  // Sets up both the clock's script and the client's abandon condition, so it has to exist before
  // the request is sent. The functions it hands over use this object, which must therefore stay
  // alive while the request runs.
  AbandonAtMoment(ScriptedElster& bus, int at_ms, int which) : bus_(bus), at_ms_(at_ms) {
    signalled_ = &events_[which];
    bus.clock.SetScript({[this] { return MsToNext(); }, [this] { Settle(); }});
    // All three descriptors are handed over but just one of them is ever signalled. A client that
    // watched only the first would sleep on when the second or third is chosen.
    bus.elster.SetAbandon([this] { return reached_.load(); },
                          {events_[0].fd(), events_[1].fd(), events_[2].fd()});
  }

 private:
  // Gives the time to the next event, the nearer of the next frame and the abandon moment. A
  // negative value from the driver means that no frame is due. On a silent bus with the moment at
  // 600 and the clock at 400 the result is 200.
  int MsToNext() const {
    const int to_frame = bus_.driver->MsToNextFrame();
    if (reached_) return to_frame;
    // A moment already passed gives 0, since a negative number would read as no event at all.
    const int to_abandon = static_cast<int>(std::max<std::int64_t>(at_ms_ - bus_.clock.Now(), 0));
    return to_frame < 0 ? to_abandon : std::min(to_frame, to_abandon);
  }
  void Settle() {
    bus_.driver->WaitSettled();
    if (!reached_ && bus_.clock.Now() >= at_ms_) {
      // The condition turns true before the descriptor is signalled, so whoever wakes on the
      // descriptor already finds the request abandoned.
      reached_ = true;
      signalled_->Signal();
    }
  }

  ScriptedElster& bus_;
  const std::int64_t at_ms_;
  WakeEvent events_[3];
  WakeEvent* signalled_ = nullptr;
  std::atomic<bool> reached_{false};
};

struct AbandonCase {
  const char* name;
  std::uint32_t tries;
  std::int32_t polls;
  // Counted in virtual milliseconds from the start of the request, over all its polls and pauses.
  int at_ms;
  std::vector<std::string> timeline;
  std::size_t sends;
};

class ElsterRequestAbandoned : public ::testing::TestWithParam<AbandonCase> {};

TEST_P(ElsterRequestAbandoned, EachAbandonDescriptorEndsTheWaitUnderWay) {
  const AbandonCase& abandon = GetParam();
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE("descriptor " + std::to_string(which));
    // Each descriptor gets a bus of its own, because virtual time does not go back and an abandon
    // moment once reached stays reached.
    ScriptedElster bus;
    bus.elster.TxFrame =
        ElsterRead(ScriptedElster::own_id, elster_request::device, elster_request::geraete_id);
    AbandonAtMoment moment(bus, abandon.at_ms, which);
    EXPECT_FALSE(bus.elster.SendRequest(abandon.tries, true, abandon.polls));
    EXPECT_EQ(bus.Timeline(), abandon.timeline);
    EXPECT_EQ(bus.driver->Sent().size(), abandon.sends);
  }
}

// The waits in each timeline add up to the abandon moment: 300, then 400 + 200 = 600, then 400 +
// 600 + 250 = 1250. The last one falls into the second try, hence two sends; in the others no
// further try begins.
INSTANTIATE_TEST_SUITE_P(
    Moments, ElsterRequestAbandoned,
    ::testing::Values(
        AbandonCase{"in_the_answer_poll", 1, 5000, 300, {"poll 300"}, 1},
        AbandonCase{"in_the_pause_between_tries", 3, 50, 600, {"poll 400", "pause 200"}, 1},
        AbandonCase{
            "in_the_second_tries_poll", 3, 50, 1250, {"poll 400", "pause 600", "poll 250"}, 2}),
    CaseName());

// Real sleeps: three silent tries of 400 ms polling with 600 ms pauses between them. The
// bounds are only a sanity check; the timing itself is shown by the virtual-time tests.
TEST(ElsterRequestRealTime, ThreeSilentTriesTakeAboutTwoAndAHalfSeconds) {
  // The second argument turns virtual time off, so the waits of this bus really pass.
  ScriptedElster bus(1, false);
  bus.elster.TxFrame = ElsterRead(ScriptedElster::own_id, device, geraete_id);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(bus.elster.SendRequest(3, true, 50));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_EQ(bus.driver->Sent().size(), 3u);
  // The least time is 3 x 400 + 2 x 600 = 2400 ms. The upper bound is wide so that a heavily
  // loaded machine does not fail the test.
  EXPECT_GE(elapsed.count(), 2400);
  EXPECT_LT(elapsed.count(), 30000);
}

TEST(ElsterRequestRealTime, AcknowledgingAdapterAnswered) {
  ScriptedElster bus(1, false);
  const KCanFrame request = ElsterRead(ScriptedElster::own_id, device, geraete_id);
  const KCanFrame answer = ElsterAnswer(device, ScriptedElster::own_id, geraete_id, 0x0203);
  bus.elster.TxFrame = request;
  bus.driver->SetAcknowledge(true, 0);
  bus.driver->Answer(request, answer, 5);
  EXPECT_TRUE(bus.elster.SendRequest(3, true, 50));
  EXPECT_TRUE(SameFrame(bus.elster.RxFrame, answer));
  EXPECT_EQ(bus.driver->Sent().size(), 1u);
}

// On real time the answer poll waits for a frame put into the ring: it does not wake up a
// millisecond at a time, yet takes the answer as soon as it is there and runs its polls' time
// when none comes.
TEST(ElsterRequestRealTime, AnswerPollSleepsUntilAFrameComes) {
  ScriptedElster bus(1, false);
  const KCanFrame request = ElsterRead(ScriptedElster::own_id, device, geraete_id);
  bus.elster.TxFrame = request;
  bus.driver->Answer(request, ElsterAnswer(device, ScriptedElster::own_id, geraete_id, 7), 100);
  const auto start = std::chrono::steady_clock::now();
  // A voluntary switch is counted when the thread gives up the processor to wait. Few of them mean
  // long sleeps, while waking once for each poll would soon pass the limit of 20.
  const long switches_before = own_voluntary_switches();
  EXPECT_TRUE(bus.elster.SendRequest(1, true, 5000));
  EXPECT_LT(own_voluntary_switches() - switches_before, 20);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));

  // The script answers only the exact request given above, so asking for the next index leaves the
  // bus silent and the polls run out.
  bus.elster.TxFrame = ElsterRead(ScriptedElster::own_id, device, geraete_id + 1);  // unanswered
  const auto silent_start = std::chrono::steady_clock::now();
  const long silent_before = own_voluntary_switches();
  EXPECT_FALSE(bus.elster.SendRequest(1, true, 200));
  EXPECT_LT(own_voluntary_switches() - silent_before, 20);
  EXPECT_GE(std::chrono::steady_clock::now() - silent_start, std::chrono::milliseconds(200));
}

TEST(ElsterRequestRealTime, AbandonDescriptorEndsTheWaitAtOnce) {
  ScriptedElster bus(1, false);
  bus.elster.TxFrame = ElsterRead(ScriptedElster::own_id, device, geraete_id);
  std::atomic<bool> stop{false};
  WakeEvent stop_event;
  bus.elster.SetAbandon([&] { return stop.load(); }, {stop_event.fd()});
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The flag is set before the signal, so the woken request finds its condition true and does
    // not go back to waiting.
    stop = true;
    stop_event.Signal();
  });
  const auto start = std::chrono::steady_clock::now();
  // Left alone this would poll for ten seconds, pause and try again.
  EXPECT_FALSE(bus.elster.SendRequest(1, true, 10000));
  // The condition stays true, so a new request must give up as well. Left to run, its three tries
  // alone would take 2400 ms and push the two calls together past the bound below.
  EXPECT_FALSE(bus.elster.SendRequest(3, true, 50));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  // The thread uses the flag and the event by reference, and destroying a std::thread that was not
  // joined ends the program.
  stopper.join();
}

// A program's stop, abandoning the request as frameferry's start-up query does, without a
// descriptor of its own: the answer poll's wait on the system clock ends at the stop.
TEST(ElsterRequestRealTime, AStopEndsTheAnswerPoll) {
  // The stop is noted for the whole process, so the body runs in a child process and the tests
  // that follow do not see it.
  expect_stop_test_passes([] {
    ScriptedElster bus(1, false);
    bus.elster.TxFrame = ElsterRead(ScriptedElster::own_id, device, geraete_id);
    bus.elster.SetAbandon(stop_signal_received);
    std::thread stopper([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      note_stop_signal();
    });
    // Left alone this would poll for ten minutes.
    const bool answered = bus.elster.SendRequest(1, true, 600'000);
    stopper.join();
    return passed_if(!answered);
  });
}

// A request through the SLCAN driver on a line, to an adapter that acknowledges each sent
// frame with "z" and one that does not.
class ElsterRequestOnALine : public ::testing::TestWithParam<bool> {};

TEST_P(ElsterRequestOnALine, AnswerIsFoundBehindTheAcknowledgement) {
  ExpectAnswerFoundOnALine(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Adapters, ElsterRequestOnALine, ::testing::Bool(), AdapterName);

}  // namespace
