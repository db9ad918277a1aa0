// The adapter simulator's steps: what a received frame is answered with from the scan table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/kcan_elster.h"
#include "tests/support/can_frames.h"
#include "tests/support/scan_table_fixture.h"
#include "tests/support/scripted_can_driver.h"

namespace {

// Feeds single frames to a KCanElster running as simulator and compares the frames it sends and
// the scan table rows it leaves behind. Start builds a new simulator on a new scripted driver, and
// Answer injects a frame, lets it settle and runs one step. The rows belong to the fixture and are
// changed in place by writes, so they are shared by all simulators a test starts and must be reset
// between cases.
bool SameFrame(const KCanFrame& a, const KCanFrame& b) {
  return a.id == b.id && a.len == b.len && a.SameData(b);
}

std::string Describe(const std::vector<KCanFrame>& frames) {
  std::string text;
  for (const KCanFrame& frame : frames) {
    char line[256];
    text += frame.Format(line, sizeof line);
  }
  // An empty list gets a text of its own, so a failure message shows that no frame was sent.
  return text.empty() ? "(nothing)\n" : text;
}

class SimulationTest : public ScanTableTest {
 protected:
  void SetUp() override {
    ScanTableTest::SetUp();
    rows_ = {{0x180, 0x000c, 0x00d7}, {0x180, 0x0016, 0x0100}, {0x301, 0x0005, 0x0020}};
    // The simulator works on the elements of rows_ itself, which is how a test sees a stored
    // write. Anything that reallocates the vector afterwards would cut that tie.
    UseRows(rows_);
  }

  // A simulator on a scripted device, started as busmimic starts it.
  void Start(bool trace, bool opens = true) {
    elster_ = std::make_unique<KCanElster>();
    auto owned = std::make_unique<ScriptedCanDriver>();
    owned->SetOpensOnInit(opens);
    // The raw pointer is taken before ownership moves to the simulator. It is valid until the next
    // Start or TearDown destroys that simulator.
    driver_ = owned.get();
    elster_->SetDriver(std::move(owned));
    started_ = elster_->StartSimulation("COM5", trace);
  }

  // The frame arrives from the peer; one step answers it.
  std::vector<KCanFrame> Answer(const KCanFrame& request) {
    driver_->Inject(request);
    // A step that finds nothing waiting also returns true, so stepping before the frame has
    // settled could pass here and leave the request unanswered.
    EXPECT_TRUE(driver_->WaitSettled());
    EXPECT_TRUE(elster_->SimulateStep());
    // Holds everything sent since the driver was made, which is one request's answer only because
    // tests call Start before each Answer.
    return driver_->Sent();
  }

  void TearDown() override {
    // The simulator is destroyed while the table it uses is still set up.
    elster_.reset();
    ScanTableTest::TearDown();
  }

  std::vector<scan_data> rows_;
  std::unique_ptr<KCanElster> elster_;
  ScriptedCanDriver* driver_ = nullptr;
  bool started_ = false;
};

TEST_F(SimulationTest, StartOpensASimulatingSlcanDriverWithTheTraceFlag) {
  for (bool trace : {false, true}) {
    Start(trace);
    ASSERT_TRUE(started_);
    EXPECT_EQ(elster_->DriverKind, 1);
    EXPECT_TRUE(driver_->Simulation);
    EXPECT_EQ(driver_->Trace, trace);
    EXPECT_EQ(elster_->Trace, trace);
    EXPECT_EQ(elster_->OwnId, 0x680);
    // The name was given as "COM5"; the driver receives it in lower case.
    EXPECT_STREQ(driver_->DeviceName, "com5");
    EXPECT_TRUE(elster_->Resumed());
  }
}

TEST_F(SimulationTest, DeviceThatDoesNotOpenFailsTheStart) {
  Start(false, false);
  EXPECT_FALSE(started_);
}

TEST_F(SimulationTest, AnswersByRequest) {
  struct Case {
    const char* name;
    KCanFrame request;
    std::vector<KCanFrame> sent;
    std::vector<scan_data> rows_after;
  };
  const std::vector<scan_data> rows = rows_;
  // Gives the expected table after a write: a copy of the rows with one value changed.
  auto with = [&rows](int row, std::uint16_t value) {
    std::vector<scan_data> changed = rows;
    changed[row].value = value;
    return changed;
  };
  // In the first byte the high digit times 8 is the receiver and the low digit the kind: 0x31
  // reads from 0x180, and 0xd2 answers 0x680. The read from 0x6FF is answered to 0x680 too. An
  // index without a row gives 0x8000, but a receiver without any rows stays silent. 0x62 0x01
  // names 0x301, so that response changes row 2.
  const Case cases[] = {
      {"read from 0x680",
       MakeFrame(0x680, {0x31, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x00}),
       {MakeFrame(0x180, {0xd2, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0xd7})},
       rows},
      {"read from 0x6FF of an index without a row",
       MakeFrame(0x6ff, {0x31, 0x00, 0xfa, 0x12, 0x34, 0x00, 0x00}),
       {MakeFrame(0x180, {0xd2, 0x00, 0xfa, 0x12, 0x34, 0x80, 0x00})},
       rows},
      {"read to a receiver without rows",
       MakeFrame(0x680, {0xa1, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x00}),
       {},
       rows},
      {"read from outside 0x680..0x6FF",
       MakeFrame(0x700, {0x31, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x00}),
       {},
       rows},
      {"write stored, not answered",
       MakeFrame(0x680, {0x30, 0x00, 0xfa, 0x00, 0x0c, 0x01, 0x23}),
       {},
       with(0, 0x0123)},
      {"response taken as a write",
       MakeFrame(0x680, {0x62, 0x01, 0xfa, 0x00, 0x05, 0x00, 0x42}),
       {},
       with(2, 0x0042)},
      {"write from outside 0x680..0x6FF",
       MakeFrame(0x601, {0x30, 0x00, 0xfa, 0x00, 0x0c, 0x01, 0x23}),
       {},
       rows},
      {"identification", MakeFrame(0x680, {0xd1, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x00}), {}, rows},
  };
  for (const Case& c : cases) {
    // Undoes the previous case's write by copying element by element, which keeps the storage the
    // table refers to.
    std::copy(rows.begin(), rows.end(), rows_.begin());
    Start(false);
    ASSERT_TRUE(started_) << c.name;
    const std::vector<KCanFrame> sent = Answer(c.request);
    ASSERT_EQ(sent.size(), c.sent.size()) << c.name << "\n" << Describe(sent);
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_TRUE(SameFrame(sent[i], c.sent[i])) << c.name << "\n" << Describe(sent);
    }
    EXPECT_EQ(rows_, c.rows_after) << c.name;
  }
}

TEST_F(SimulationTest, TraceAddsTheElsterLineAndSendsTheSame) {
  const KCanFrame read = MakeFrame(0x680, {0x31, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x00});
  std::vector<KCanFrame> sent_by_trace;
  // The run without trace must come first: it fills sent_by_trace, with which the traced run is
  // compared.
  for (bool trace : {false, true}) {
    Start(trace);
    ASSERT_TRUE(started_);
    // Capture begins after Start, so only what the step prints is compared.
    testing::internal::CaptureStdout();
    const std::vector<KCanFrame> sent = Answer(read);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(sent.size(), 1u);
    if (trace) {
      // The row's value 0x00d7 is 215, shown in tenths as 21.5.
      EXPECT_EQ(output, "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n");
      EXPECT_TRUE(SameFrame(sent[0], sent_by_trace[0]));
    } else {
      EXPECT_EQ(output, "");
      sent_by_trace = sent;
    }
  }
}

TEST_F(SimulationTest, StepsUntilTheThreadIsToldToEnd) {
  Start(false);
  ASSERT_TRUE(started_);
  // The result tells the loop to go on, not that a frame was answered; only Stop turns it to false
  // here.
  EXPECT_TRUE(elster_->SimulateStep()) << "nothing waiting";
  EXPECT_TRUE(driver_->Sent().empty());
  elster_->Stop();
  EXPECT_FALSE(elster_->SimulateStep());
}

}  // namespace
