// The receive thread and its frame ring.
#include "comm/kcan_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/kcan232.h"
#include "comm/kcan_cs.h"
#include "comm/kcan_elster.h"
#include "comm/kthread.h"
#include "platform/wait_clock.h"
#include "protocol/cs_telegram.h"
#include "tests/support/can_frames.h"
#include "tests/support/case_printing.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scripted_can_driver.h"
#include "tests/support/thread_wakeups.h"

namespace {

using case_printing::PrintTo;

using std::chrono::steady_clock;

// The ring without a thread: frames go in as the receive loop would put them.
class RingServer : public KCanServer {
 public:
  using KCanServer::NextIndex;
  using KCanServer::PutFrame;
};

// The number is kept twice because the receive thread overwrites the counter with its own. The
// data holds the low 16 bits, high byte first: 10245 is 0x2805 and gives 0x28, 0x05.
KCanFrame Numbered(std::uint32_t number) {
  KCanFrame frame =
      MakeFrame(0x180, {static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)});
  frame.counter = number;
  return frame;
}

// The ring has 10240 slots, numbered 0 to 10239, so the index after the last slot is 0 again.
TEST(KCanServerRing, NextIndexWrapsAtTheRingSize) {
  EXPECT_EQ(RingServer::NextIndex(0), 1);
  EXPECT_EQ(RingServer::NextIndex(10238), 10239);
  EXPECT_EQ(RingServer::NextIndex(10239), 0);
}

// Of 10240 slots 10239 can be filled; the one left free keeps a full ring apart from an empty one.
// ASSERT ends the loop at the first wrong frame instead of reporting thousands of them.
TEST(KCanServerRing, HoldsOneFrameLessThanItsSlots) {
  RingServer server;
  for (std::uint32_t n = 0; n < 10239; ++n) server.PutFrame(Numbered(n));
  KCanFrame out;
  for (std::uint32_t n = 0; n < 10239; ++n) {
    ASSERT_TRUE(server.GetFrame(out));
    ASSERT_EQ(out.counter, n);
  }
  EXPECT_FALSE(server.GetFrame(out));
}

// The frames are numbered 0 to 10239, one more than fit. The last put pushes out number 0, which
// leaves 1 to 10239.
TEST(KCanServerRing, FullRingDropsItsOldestFrame) {
  RingServer server;
  for (std::uint32_t n = 0; n < 10240; ++n) server.PutFrame(Numbered(n));
  KCanFrame out;
  ASSERT_TRUE(server.GetFrame(out));
  EXPECT_EQ(out.counter, 1u) << "the first frame put was dropped";
  // Starts at 1 for the frame taken just above. The take that fails at the end leaves the output
  // alone, so it still holds the last frame for the check of its counter.
  int left = 1;
  while (server.GetFrame(out)) ++left;
  EXPECT_EQ(left, 10239);
  EXPECT_EQ(out.counter, 10239u);
}

TEST(KCanServerRing, EmptyTakeLeavesTheOutputUnchanged) {
  RingServer server;
  KCanFrame out = MakeFrame(0x123, {1, 2, 3});
  out.counter = 77;
  EXPECT_FALSE(server.GetFrame(out));
  EXPECT_EQ(out.id, 0x123u);
  EXPECT_EQ(out.len, 3);
  EXPECT_EQ(out.counter, 77u);

  // Also after the ring has gone round once.
  server.PutFrame(Numbered(5));
  ASSERT_TRUE(server.GetFrame(out));
  // The slot just emptied may still hold the old frame. Changing the id makes it visible if a
  // failed take copied that slot out once more.
  out.id = 0x321;
  EXPECT_FALSE(server.GetFrame(out));
  EXPECT_EQ(out.id, 0x321u);
}

// The descriptor tells whether frames are waiting, not how many were put: two puts make it
// readable, and only the second take ends that. A client can therefore sleep on it without missing
// a frame put before its wait began.
TEST(KCanServerRing, FrameReadyFdIsReadableWhileFramesWait) {
  RingServer server;
  const int ready = server.FrameReadyFd();
  ASSERT_GE(ready, 0);
  KCanFrame out;
  EXPECT_FALSE(system_wait_clock().Readable(ready));
  server.PutFrame(Numbered(1));
  server.PutFrame(Numbered(2));
  EXPECT_TRUE(system_wait_clock().Readable(ready));
  ASSERT_TRUE(server.GetFrame(out));
  EXPECT_TRUE(system_wait_clock().Readable(ready)) << "one frame still waits";
  ASSERT_TRUE(server.GetFrame(out));
  EXPECT_FALSE(system_wait_clock().Readable(ready));
  // A take that finds nothing must leave the descriptor as it was, or a later wait would return
  // with no frame in the ring.
  EXPECT_FALSE(server.GetFrame(out));
  EXPECT_FALSE(system_wait_clock().Readable(ready));

  // A full ring that drops its oldest frame still has frames to take.
  for (std::uint32_t n = 0; n < 10240; ++n) server.PutFrame(Numbered(n));
  EXPECT_TRUE(system_wait_clock().Readable(ready));
  int taken = 0;
  while (server.GetFrame(out)) ++taken;
  EXPECT_EQ(taken, 10239);
  EXPECT_FALSE(system_wait_clock().Readable(ready));
}

// A server on a scripted driver; the driver's log outlives it.
struct ScriptedServer {
  // Takes any server made by the caller, so the same set-up also serves the Elster client. The
  // driver is handed over before Init, which then uses it instead of creating one by driver kind.
  explicit ScriptedServer(std::unique_ptr<KCanServer> made = std::make_unique<KCanServer>())
      : server(std::move(made)) {
    auto owned = std::make_unique<ScriptedCanDriver>(log);
    driver = owned.get();
    server->SetDriver(std::move(owned));
  }
  std::shared_ptr<ScriptedCanDriver::Log> log = std::make_shared<ScriptedCanDriver::Log>();
  // The server owns the driver; this pointer is only for scripting it and must not be used once
  // the server is gone. What happened at the end is read from the log.
  ScriptedCanDriver* driver = nullptr;
  // Declared last and so destroyed first, while the log is still there for the driver's closing
  // entries.
  std::unique_ptr<KCanServer> server;
};

// The thread numbers 10245 frames from 0 to 10244 and the ring keeps the last 10239, so the first
// one left is 10245 - 10239 = 6. The number in the data agrees with the counter, which shows that
// dropped frames were counted too.
TEST(KCanServerThread, NumbersFramesAndKeepsCountingPastAFullRing) {
  ScriptedServer bus;
  ASSERT_TRUE(bus.server->Init("COM1"));
  const std::uint32_t total = 10240 + 5;
  for (std::uint32_t n = 0; n < total; ++n) bus.driver->Inject(Numbered(n));
  bus.server->Resume();
  ASSERT_TRUE(bus.driver->WaitSettled(10000));
  // After the stop no frame is added, so the takes below see a ring that no longer changes.
  bus.server->Stop();

  KCanFrame out;
  ASSERT_TRUE(bus.server->GetFrame(out));
  EXPECT_EQ(out.counter, total - 10239) << "the oldest frames were dropped";
  EXPECT_EQ(out.data[1], static_cast<std::uint8_t>(total - 10239));
  std::uint32_t last = out.counter;
  int taken = 1;
  while (bus.server->GetFrame(out)) {
    ASSERT_EQ(out.counter, last + 1);
    last = out.counter;
    ++taken;
  }
  EXPECT_EQ(taken, 10239);
  EXPECT_EQ(last, total - 1);
}

TEST(KCanServerInit, OnlyTheFirstCallInitialisesTheDriver) {
  ScriptedServer bus;
  bus.server->Simulation = true;
  EXPECT_TRUE(bus.server->Init("COM3"));
  EXPECT_TRUE(bus.driver->Simulation);
  EXPECT_FALSE(bus.driver->Trace);
  EXPECT_STREQ(bus.driver->DeviceName, "com3");

  // Changed only to show that the refused second call passes nothing on: the driver keeps its
  // first flag and its first name.
  bus.server->Simulation = false;
  EXPECT_FALSE(bus.server->Init("COM4"));
  EXPECT_EQ(bus.server->Driver(), bus.driver);
  EXPECT_STREQ(bus.driver->DeviceName, "com3");
  EXPECT_TRUE(bus.driver->Simulation);
  EXPECT_EQ(bus.log->init_calls, 1);
}

// A failed Init leaves the driver in place, so a second call is refused like one after a success
// and does not try to open it again.
TEST(KCanServerInit, ReportsADriverThatDidNotOpen) {
  ScriptedServer bus;
  bus.driver->SetOpensOnInit(false);
  EXPECT_FALSE(bus.server->Init("COM3"));
  EXPECT_EQ(bus.server->Driver(), bus.driver) << "the driver stays for the destructor";
  EXPECT_FALSE(bus.server->Init("COM3"));
}

struct KindCase {
  const char* name;
  std::uint8_t kind_before;
  // The kind the server settles on. It differs from the one set before where that was neither 1
  // nor 2.
  std::uint8_t kind_after;
  bool telegram_driver;
};

class KCanServerDriverKind : public ::testing::TestWithParam<KindCase> {};

// Uses the real drivers on a pseudo-terminal, so opening succeeds without an adapter. The type of
// the driver object shows which one was created, and the two casts make sure it is exactly one of
// them.
TEST_P(KCanServerDriverKind, InitCreatesTheDriverOfItsKind) {
  PtyPair line;
  ASSERT_TRUE(line.ok());
  KCanServer server;
  server.DriverKind = GetParam().kind_before;
  server.Simulation = true;  // the SLCAN driver then writes no set-up
  testing::internal::CaptureStdout();
  const bool opened = server.Init(line.slave_name().c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(opened);
  EXPECT_EQ(server.DriverKind, GetParam().kind_after);
  ASSERT_NE(server.Driver(), nullptr);
  EXPECT_TRUE(server.Driver()->IsOpen());
  EXPECT_TRUE(server.Driver()->Simulation);
  EXPECT_EQ(dynamic_cast<KCanCS*>(server.Driver()) != nullptr, GetParam().telegram_driver);
  EXPECT_EQ(dynamic_cast<KCan232*>(server.Driver()) != nullptr, !GetParam().telegram_driver);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KCanServerDriverKind,
                         ::testing::Values(KindCase{"none_yet", 0, 1, false},
                                           KindCase{"slcan", 1, 1, false},
                                           KindCase{"telegram", 2, 2, true},
                                           KindCase{"unknown", 7, 1, false}),
                         CaseName());

// The receive thread on an idle line sleeps in the driver: it does not wake up a millisecond
// at a time, yet takes a frame as soon as it comes and ends at once on Stop.
struct IdleLineCase {
  const char* name;
  std::uint8_t kind;
  // The bytes as they travel on the line, in the format of the driver chosen by the kind.
  std::string frame_bytes;
  std::uint32_t frame_id;
};

class KCanServerIdleLine : public ::testing::TestWithParam<IdleLineCase> {};

TEST_P(KCanServerIdleLine, SleepsUntilAFrameComesAndStopsAtOnce) {
  PtyPair line;
  ASSERT_TRUE(line.ok());
  testing::internal::CaptureStdout();
  {
    // The server lives in a block of its own so that whatever it prints on ending is still
    // captured.
    KCanServer server;
    server.DriverKind = GetParam().kind;
    server.Simulation = true;
    ASSERT_TRUE(server.Init(line.slave_name().c_str()));
    server.Resume();
    const std::uint32_t thread_id = server.ThreadId();
    // Gives the thread time to start and reach its wait, so that the switches of its start-up are
    // not counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long switches_before = voluntary_switches_of_thread(thread_id);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Waking every millisecond would give about 200 switches in these 200 ms, ten times the limit.
    EXPECT_LT(voluntary_switches_of_thread(thread_id) - switches_before, 20);

    ASSERT_TRUE(line.write(GetParam().frame_bytes));
    KCanFrame out;
    // The frame arrives through the receive thread, so the take is repeated until it succeeds or
    // two seconds have passed.
    EXPECT_TRUE(eventually([&] { return server.GetFrame(out); }, std::chrono::seconds(2)));
    EXPECT_EQ(out.id, GetParam().frame_id);

    const auto start = steady_clock::now();
    server.Stop();
    EXPECT_TRUE(server.Finished());
    EXPECT_LT(steady_clock::now() - start, std::chrono::milliseconds(1000));
  }
  testing::internal::GetCapturedStdout();
}

// A read of GERAETE_ID from ComfortSoft (0x680) to the boiler (0x180), with its sum.
std::string read_request_telegram() {
  // The sender's byte times 0x80 is its CAN id: 0x0D gives 0x680, and likewise 0x03 gives 0x180.
  // The bytes not listed are zero, so the sum is 0x0D + 0x03 + 0x01 + 0x0B = 0x1C.
  std::uint8_t telegram[cs_telegram_size] = {0x0D, 0x00, 0x03, 0x01, 0x00, 0x0B};
  cs_set_checksum(telegram);
  // The length is passed explicitly because the telegram contains zero bytes, and a plain C string
  // would end at the second byte.
  return std::string(reinterpret_cast<const char*>(telegram), cs_telegram_size);
}

// The SLCAN text reads as a standard frame with id 180, length 2 and the bytes AB 01, ended by a
// carriage return. The telegram names its sender 0x680 as the frame's id.
INSTANTIATE_TEST_SUITE_P(Drivers, KCanServerIdleLine,
                         ::testing::Values(IdleLineCase{"slcan", 1, "t1802AB01\r", 0x180},
                                           IdleLineCase{"telegram", 2, read_request_telegram(),
                                                        0x680}),
                         CaseName());

// Sending without a driver is a plain failure and needs no Init first. A send that the driver
// refuses is passed on as false and is missing from the driver's list.
TEST(KCanServerSend, GoesThroughTheDriver) {
  KCanServer without_driver;
  EXPECT_FALSE(without_driver.Send(MakeFrame(0x680, {1})));

  ScriptedServer bus;
  ASSERT_TRUE(bus.server->Init("COM1"));
  EXPECT_TRUE(bus.server->Send(MakeFrame(0x680, {1, 2})));
  bus.driver->FailSends(1);
  EXPECT_FALSE(bus.server->Send(MakeFrame(0x680, {3})));
  ASSERT_EQ(bus.driver->Sent().size(), 1u);
  EXPECT_EQ(bus.driver->Sent()[0].len, 2);
}

// Stop does not start a thread merely to end it: the server counts as terminated but never as
// resumed. The pause of at least 10 ms is made all the same, and the driver is still closed before
// it is destroyed.
TEST(KCanServerStop, ServerNeverResumedStopsAfterItsPause) {
  ScriptedServer bus;
  ASSERT_TRUE(bus.server->Init("COM1"));
  const auto start = steady_clock::now();
  bus.server->Stop();
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(10));
  EXPECT_TRUE(bus.server->Terminated());
  EXPECT_FALSE(bus.server->Resumed());
  bus.server.reset();
  EXPECT_TRUE(bus.log->closed_before_destroyed);
}

// The thread ends by itself, without Stop, and before it has asked the driver for a single frame.
TEST(KCanServerStop, DriverNotOpenEndsTheThreadAtOnce) {
  ScriptedServer bus;
  bus.driver->SetOpensOnInit(false);
  EXPECT_FALSE(bus.server->Init("COM1"));
  bus.server->Resume();
  EXPECT_TRUE(eventually([&] { return bus.server->Finished(); }));
  EXPECT_EQ(bus.driver->Produced(), 0);
}

// Stopping ends the filling of the ring but does not empty it. The frame went in with counter 9
// and comes out with 0, the thread's own first number, while its data still says 9.
TEST(KCanServerStop, StoppedServerKeepsItsFramesForTaking) {
  ScriptedServer bus;
  ASSERT_TRUE(bus.server->Init("COM1"));
  bus.driver->Inject(Numbered(9));
  bus.server->Resume();
  ASSERT_TRUE(bus.driver->WaitSettled());
  bus.server->Stop();
  EXPECT_TRUE(bus.server->Finished());
  KCanFrame out;
  ASSERT_TRUE(bus.server->GetFrame(out));
  EXPECT_EQ(out.data[1], 9);
  EXPECT_EQ(out.counter, 0u);
}

TEST(KCanServerDestroy, RunningServerEndsItsThreadBeforeClosingTheDriver) {
  ScriptedServer bus;
  ASSERT_TRUE(bus.server->Init("COM1"));
  bus.server->Resume();
  bus.driver->Inject(Numbered(1));
  ASSERT_TRUE(bus.driver->WaitSettled());
  // A plain pointer is needed because reset clears the unique_ptr before it destroys the server,
  // and the hook runs during that destruction.
  KCanServer* server = bus.server.get();
  bool finished_at_close = false;
  bus.log->on_close = [&] { finished_at_close = server->Finished(); };
  bus.server.reset();
  // The hook noted the state at the moment of closing. A thread still running then could be
  // reading from a driver that is being closed under it.
  EXPECT_TRUE(finished_at_close);
  EXPECT_EQ(bus.log->close_calls, 1);
  EXPECT_TRUE(bus.log->closed_before_destroyed);
  EXPECT_TRUE(bus.log->destroyed);
  EXPECT_FALSE(bus.log->closed_while_receiving);
  EXPECT_FALSE(bus.log->received_after_close);
}

// The same order for a derived server, whose own members are gone before the base destructor runs.
// The thread has to be finished by the time the driver closes here too.
TEST(KCanServerDestroy, RunningElsterClientEndsItsThreadFirst) {
  ScriptedServer bus(std::make_unique<KCanElster>());
  auto* elster = static_cast<KCanElster*>(bus.server.get());
  ASSERT_TRUE(elster->Init("COM1", 0x680));
  elster->Resume();
  bus.driver->Inject(Numbered(1));
  ASSERT_TRUE(bus.driver->WaitSettled());
  bool finished_at_close = false;
  bus.log->on_close = [&] { finished_at_close = elster->Finished(); };
  bus.server.reset();
  EXPECT_TRUE(finished_at_close);
  EXPECT_TRUE(bus.log->closed_before_destroyed);
  EXPECT_FALSE(bus.log->received_after_close);
}

TEST(KCanServerTrace, StartAndStopLinesOnlyWithThreadTrace) {
  for (const bool trace : {false, true}) {
    // The switch holds for all threads of the process, so it is turned off again before the
    // checks, where a failing ASSERT would leave the test early.
    set_thread_trace(trace);
    testing::internal::CaptureStdout();
    {
      ScriptedServer bus;
      bus.server->Init("COM1");
      bus.server->Resume();
      bus.driver->Inject(Numbered(1));
      bus.driver->WaitSettled();
      bus.server->Stop();
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    set_thread_trace(false);
    const auto start = printed.find("start CanServer\n");
    const auto stop = printed.find("stop CanServer\n");
    if (trace) {
      ASSERT_NE(start, std::string::npos) << printed;
      ASSERT_NE(stop, std::string::npos) << printed;
      EXPECT_LT(start, stop);
    } else {
      EXPECT_EQ(printed, "");
    }
  }
}

struct TraceCase {
  const char* name;
  bool set_before_init;
  bool set_after_init;
  bool expected;
};

class ElsterSetTrace : public ::testing::TestWithParam<TraceCase> {};

// The Elster client's Init clears the flag, so a trace switched on beforehand is lost and has to
// be set again once the driver exists. From then on one call switches server and driver together.
TEST_P(ElsterSetTrace, SwitchesServerAndDriverOnceTheDriverExists) {
  const TraceCase& step = GetParam();
  ScriptedServer bus(std::make_unique<KCanElster>());
  auto* elster = static_cast<KCanElster*>(bus.server.get());
  elster->SetTrace(step.set_before_init);
  EXPECT_EQ(elster->Trace, step.set_before_init);
  ASSERT_TRUE(elster->Init("COM1", 0x680));
  EXPECT_FALSE(elster->Trace) << "Init clears the server's flag";
  EXPECT_FALSE(bus.driver->Trace) << "a new driver starts with its own flag off";
  elster->SetTrace(step.set_after_init);
  EXPECT_EQ(elster->Trace, step.expected);
  EXPECT_EQ(bus.driver->Trace, step.expected);
}

// In the first case the flag goes on, is cleared by Init and is then set to off, so both end off.
// In the second it is on only after Init, and both end on.
INSTANTIATE_TEST_SUITE_P(Order, ElsterSetTrace,
                         ::testing::Values(TraceCase{"on_before_init", true, false, false},
                                           TraceCase{"on_after_init", false, true, true}),
                         CaseName());

// Unlike the Elster client, the plain server keeps its flag through Init, but the driver does not
// take it over. Until SetTrace is called again the two differ.
TEST(KCanServerTrace, SetTraceWithTheDriverSwitchesBothFlags) {
  ScriptedServer bus;
  bus.server->SetTrace(true);
  ASSERT_TRUE(bus.server->Init("COM1"));
  EXPECT_TRUE(bus.server->Trace) << "the server's own Init keeps its flag";
  EXPECT_FALSE(bus.driver->Trace);
  bus.server->SetTrace(true);
  EXPECT_TRUE(bus.driver->Trace);
  bus.server->SetTrace(false);
  EXPECT_FALSE(bus.server->Trace);
  EXPECT_FALSE(bus.driver->Trace);
}

}  // namespace
