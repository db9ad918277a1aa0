/*
 * Runs small bodies on real threads and checks their life from creation, suspended, through Resume
 * and Terminate to WaitFor and destruction. FunctionThread hands Execute to a function given by
 * the test, UncreatableThread replaces the launch step by one that throws, and BaseOnlyThread
 * leaves the stopping to the base destructor. Bodies report through atomics that outlive the
 * thread object. The tests check the object's flags, the kernel's own list of threads and the
 * exact text printed to stdout, which is captured around the calls of interest.
 */
#include "comm/kthread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "platform/wait_clock.h"

namespace {

using std::chrono::steady_clock;

// Polls until done() holds, for at most limit.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  // The condition is tested before the deadline, so it is looked at least once even with a limit
  // of zero.
  const auto deadline = steady_clock::now() + limit;
  while (!done()) {
    if (steady_clock::now() > deadline) return false;
    system_wait_clock().Sleep(1);
  }
  return true;
}

// Asks the kernel rather than the object, so it also works once the object is gone and can tell an
// ended thread from one that merely set its finished flag.
bool task_alive(std::uint32_t id) {
  struct stat info {};
  return stat(("/proc/self/task/" + std::to_string(id)).c_str(), &info) == 0;
}

// Lower case without prefix or padding, as the trace lines print ids: 4660 gives "1234". A 32-bit
// value needs at most 8 digits, so the buffer has room to spare.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// A thread whose body is a function of the thread. The state a body reports
// through lives in the test, so it outlives the object; a test whose body may
// still run stops it (Terminate, WaitFor) before the object goes.
class FunctionThread : public KThread {
 public:
  using Body = std::function<void(KThread& self)>;
  explicit FunctionThread(Body body) : body_(std::move(body)) {}

 protected:
  // Lets a derived class choose how the thread is launched; the public constructor leaves that to
  // KThread.
  FunctionThread(ThreadLauncher launch, Body body) : KThread(launch), body_(std::move(body)) {}
  void Execute() override { body_(*this); }

 private:
  Body body_;
};

// A thread whose creation fails as std::thread fails when the system has no
// room for another thread.
class UncreatableThread : public FunctionThread {
 public:
  // fail_launch is static because it is handed to the base constructor before this object exists
  // in full.
  explicit UncreatableThread(Body body) : FunctionThread(fail_launch, std::move(body)) {}

 private:
  // EAGAIN is the code std::thread reports when no further thread can be created; the creation
  // test expects this number in the printed line.
  static std::thread fail_launch(void (*)(KThread*), KThread*) {
    throw std::system_error(EAGAIN, std::generic_category());
  }
};

// A body that notes that it ran, then polls the terminate flag.
FunctionThread::Body run_until_terminated(std::atomic<bool>& ran) {
  // The lambda keeps a reference to ran, so the flag must be declared before the thread object in
  // a test and thus be destroyed after it.
  return [&ran](KThread& self) {
    ran = true;
    while (!self.Terminated()) system_wait_clock().Sleep(1);
  };
}

class KThreadTest : public testing::Test {
 protected:
  // The trace switch is not tied to a thread object, so it is turned off after each test, also
  // after one that stopped at a failed ASSERT.
  void TearDown() override { set_thread_trace(false); }
};

TEST_F(KThreadTest, BodyRunsOnlyAfterResumeAndEndsOnTerminate) {
  std::atomic<bool> ran{false};
  FunctionThread thread(run_until_terminated(ran));
  ASSERT_NE(thread.ThreadId(), 0u);
  EXPECT_TRUE(task_alive(thread.ThreadId())) << "the id is the kernel's id of the new thread";
  // Time for a wrongly started body to set ran; checking at once could miss it.
  system_wait_clock().Sleep(20);
  EXPECT_FALSE(ran) << "a suspended thread must not run its body";
  EXPECT_FALSE(thread.Resumed());

  thread.Resume();
  EXPECT_TRUE(thread.Resumed());
  ASSERT_TRUE(eventually([&] { return ran.load(); }));
  EXPECT_FALSE(thread.Finished());

  thread.Terminate();
  EXPECT_EQ(thread.WaitFor(), 0u);
  EXPECT_TRUE(thread.Finished());
  // Polled, since the kernel may list the thread for a moment after its end has been waited for.
  EXPECT_TRUE(eventually([&] { return !task_alive(thread.ThreadId()); }));
}

TEST_F(KThreadTest, SuccessfulWaitForPrintsNothingAndCanBeRepeated) {
  std::atomic<bool> ran{false};
  FunctionThread thread(run_until_terminated(ran));
  // Capture starts before Resume so that output from the new thread is included as well as that of
  // both waits.
  testing::internal::CaptureStdout();
  thread.Resume();
  ASSERT_TRUE(eventually([&] { return ran.load(); }));
  thread.Terminate();
  const std::uint32_t first = thread.WaitFor();
  const std::uint32_t second = thread.WaitFor();  // the thread has ended already
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 0u);
}

TEST_F(KThreadTest, BodyThatReturnsAtOnceLeavesFinishedFlagAndIsLeftAlone) {
  std::atomic<std::uint32_t> id{0};
  {
    FunctionThread thread([](KThread&) {});
    // Kept outside the block because the last check needs the id after the object is destroyed.
    id = thread.ThreadId();
    thread.Resume();
    ASSERT_TRUE(eventually([&] { return thread.Finished(); }));
    // Finishing is not terminating: nobody asked this body to stop.
    EXPECT_FALSE(thread.Terminated());
    // Started inside the block and read after it, so that it catches what the destructor prints.
    testing::internal::CaptureStdout();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(eventually([&] { return !task_alive(id); }));
}

// A body that uses nothing of its own class, so that ~KThread alone may stop
// it once it has been entered. It gives up by itself after 5 s, so that a
// destructor that never terminates it cannot hang the test.
class BaseOnlyThread : public KThread {
 public:
  // Static, so that the body touches no member of an object whose derived part is already
  // destroyed, and the test can read the results afterwards.
  static inline std::atomic<bool> entered{false};
  static inline std::atomic<bool> stopped_by_terminate{false};
  static inline std::atomic<bool> returned{false};

 protected:
  void Execute() override {
    entered = true;
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    while (!Terminated() && steady_clock::now() < deadline) system_wait_clock().Sleep(1);
    // Tells the two ways out of the loop apart: true after a terminate request, false if the five
    // seconds simply ran out.
    stopped_by_terminate = Terminated();
    system_wait_clock().Sleep(50);  // a slow end: the destructor must wait for it
    returned = true;
  }
};

TEST_F(KThreadTest, DestructorTerminatesARunningBodyAndWaitsForItsEnd) {
  std::uint32_t id = 0;
  testing::internal::CaptureStdout();
  {
    BaseOnlyThread thread;
    id = thread.ThreadId();
    thread.Resume();
    // The body must have been entered before the block ends. Once ~KThread runs, the object is no
    // longer a BaseOnlyThread, and a virtual call to Execute would not reach this class's body.
    ASSERT_TRUE(eventually([] { return BaseOnlyThread::entered.load(); }));
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(BaseOnlyThread::stopped_by_terminate);
  EXPECT_TRUE(BaseOnlyThread::returned) << "the destructor returned before the body ended";
  EXPECT_TRUE(eventually([&] { return !task_alive(id); }));
}

TEST_F(KThreadTest, ExceptionLeavingTheBodyIsReportedAndTheThreadEnds) {
  // One exception derived from std::exception and one plain int, so that a handler for
  // std::exception alone would not pass.
  const std::pair<const char*, FunctionThread::Body> throwing_bodies[] = {
      {"std::exception", [](KThread&) { throw std::runtime_error("body failed"); }},
      {"other type", [](KThread&) { throw 42; }},
  };
  for (const auto& [kind, body] : throwing_bodies) {
    SCOPED_TRACE(kind);
    FunctionThread thread(body);
    testing::internal::CaptureStdout();
    thread.Resume();
    // After WaitFor the message is complete, so the capture can be read without polling.
    const std::uint32_t code = thread.WaitFor();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "exception caught in \"ThreadProc\"\n");
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(thread.Finished());
    EXPECT_TRUE(eventually([&] { return !task_alive(thread.ThreadId()); }));
  }
}

TEST_F(KThreadTest, ThreadNeverResumedRunsNoBodyAndLeavesNothingRunning) {
  // A suspended thread has to be released by the destructor in both cases: with the terminate flag
  // already set, and with the destructor being the first to ask.
  for (const bool terminate_first : {true, false}) {
    SCOPED_TRACE(terminate_first ? "terminated, then destroyed" : "destroyed while suspended");
    std::atomic<bool> ran{false};
    std::uint32_t id = 0;
    testing::internal::CaptureStdout();
    {
      FunctionThread thread(run_until_terminated(ran));
      id = thread.ThreadId();
      ASSERT_TRUE(task_alive(id));
      if (terminate_first) thread.Terminate();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(eventually([&] { return !task_alive(id); })) << "thread " << id << " still runs";
    EXPECT_FALSE(ran);
  }
}

TEST_F(KThreadTest, ResumeAfterTerminateKeepsTheThreadSuspended) {
  std::atomic<bool> ran{false};
  FunctionThread thread(run_until_terminated(ran));
  // Terminate comes first on purpose: Resume then has no effect, and the thread stays suspended
  // although it was asked to run.
  thread.Terminate();
  thread.Resume();
  EXPECT_FALSE(thread.Resumed());
  // WaitFor cannot have waited for the end: the suspended thread is still there.
  EXPECT_EQ(thread.WaitFor(), 0u);
  // This is what proves the point, since WaitFor returns 0 for an ended thread too.
  EXPECT_TRUE(task_alive(thread.ThreadId()));
  system_wait_clock().Sleep(20);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(thread.Finished());
}

TEST_F(KThreadTest, NullPointerCountsAsTerminatedThread) {
  EXPECT_TRUE(KThread::Terminated(nullptr));
  KThread::Terminate(nullptr);  // must do nothing, and not crash

  std::atomic<bool> ran{false};
  FunctionThread thread(run_until_terminated(ran));
  EXPECT_FALSE(KThread::Terminated(&thread));
  KThread::Terminate(&thread);
  EXPECT_TRUE(thread.Terminated());
  EXPECT_TRUE(KThread::Terminated(&thread));
}

TEST_F(KThreadTest, CreationFailureIsPrintedAndLeavesAnObjectWithoutThread) {
  // Both texts are built from the errno constants; on Linux EAGAIN is 11 and ESRCH is 3, so the
  // second reads "Thread error 3".
  const std::string art_error = "ART Error CreateThread error: " + std::to_string(EAGAIN) + "\n";
  const std::string no_thread = "Thread error " + std::to_string(ESRCH) + "\n";
  for (const bool trace : {false, true}) {
    SCOPED_TRACE(trace ? "trace on" : "trace off");
    // Set before construction, because the create line is printed while the object is being built.
    set_thread_trace(trace);
    std::atomic<bool> ran{false};
    testing::internal::CaptureStdout();
    auto thread = std::make_unique<UncreatableThread>(run_until_terminated(ran));
    // The error line appears with or without trace; with trace on, a create line follows that
    // shows id 0 for the thread that does not exist.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              art_error + (trace ? "create thread 0x0\n" : ""));
    EXPECT_EQ(thread->ThreadId(), 0u);

    testing::internal::CaptureStdout();
    thread->Resume();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), no_thread);
    EXPECT_TRUE(thread->Resumed()) << "the resumed flag is set after a failed resume too";

    testing::internal::CaptureStdout();
    // The return value is 0 as after a successful wait, so the printed line is what tells the
    // failure apart.
    EXPECT_EQ(thread->WaitFor(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), no_thread);

    testing::internal::CaptureStdout();
    // Destroying an object without a thread must print nothing, even with trace on.
    thread.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(ran);
  }
}

TEST_F(KThreadTest, TraceLinesNameTheThreadWhenSwitchedOn) {
  // The two switches set up a run and the two line flags say what it should print: creating is
  // traced even if the thread is not resumed, stopping just for a resumed one.
  struct Case {
    const char* name;
    bool trace;
    bool resume;
    bool create_line;
    bool stop_line;
  };
  const Case cases[] = {
      {"resumed, trace on", true, true, true, true},
      {"never resumed, trace on", true, false, true, false},
      {"resumed, trace off", false, true, false, false},
      {"never resumed, trace off", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_thread_trace(c.trace);
    std::uint32_t id = 0;
    testing::internal::CaptureStdout();
    {
      FunctionThread thread([](KThread&) {});
      id = thread.ThreadId();
      if (c.resume) {
        // Waiting here lets the body finish before the destructor runs, so each resumed case ends
        // the same way.
        thread.Resume();
        EXPECT_EQ(thread.WaitFor(), 0u);
      }
    }
    // Read after the block, so that lines printed during destruction count too.
    const std::string output = testing::internal::GetCapturedStdout();
    std::string expected;
    // The id comes from the object itself, so the comparison also shows that both lines name this
    // very thread.
    if (c.create_line) expected += "create thread 0x" + hex(id) + "\n";
    if (c.stop_line) expected += "stop thread 0x" + hex(id) + "\n";
    EXPECT_EQ(output, expected);
  }
}

}  // namespace
