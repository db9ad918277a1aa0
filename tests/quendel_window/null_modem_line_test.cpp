// Quendel's "NULL-Modem" side as a real optical interface meets it: answers that come at the
// line's own pace (2400 baud, or a USB adapter's chunks) are shown as telegrams every time,
// and an interface that goes away leaves a window that answers and a run that Stopp ends.

#include <string>

#include "platform/thread_id.h"
#include "tests/quendel_window/quendel_window_fixture.h"
#include "tests/support/thread_wakeups.h"

namespace {

using namespace std::chrono_literals;

class NullModemLineTest : public QuendelWindowTest {
 protected:
  void SetUp() override {
    QuendelWindowTest::SetUp();
    ASSERT_TRUE(optical_line_.ok());
    Pick(form_->cbDevice, dsNullModem);
  }

  // From a session: runs `action` on the window thread and waits at most `limit` for it to
  // have run; false when the window did not get to it in time.
  bool OnGuiWithin(std::function<void()> action, std::chrono::milliseconds limit) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        form_,
        [action = std::move(action), ran] {
          action();
          *ran = true;
        },
        Qt::QueuedConnection);
    return eventually([&] { return ran->load(); }, limit);
  }

  // From a session: whether the window shows the run ended; false also when the window does
  // not answer within 100 ms.
  bool RunEnded() {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    OnGuiWithin([this, ended] { *ended = form_->btnStart->Caption() == "Start"; }, 100ms);
    return ended->load();
  }

  // The texts of the error boxes shown so far.
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : dialog_seam::ShownBoxes()) texts.push_back(box.text);
    return texts;
  }
  // The same from a session, read on the window thread.
  std::vector<std::string> BoxTextsFromSession() {
    auto texts = std::make_shared<std::vector<std::string>>();
    OnGuiWithin(
        [texts] {
          for (const auto& box : dialog_seam::ShownBoxes()) texts->push_back(box.text);
        },
        5s);
    return *texts;
  }

  PtyPair optical_line_;
  ScopedEnv com5_{"COM5", optical_line_.slave_path().c_str()};
};

struct PaceCase {
  const char* name;
  std::size_t bytes_per_write;
  std::chrono::milliseconds apart;
};

void PrintTo(const PaceCase& pace, std::ostream* out) { *out << pace.name; }

class AnswerAtLineSpeed : public NullModemLineTest, public testing::WithParamInterface<PaceCase> {};

// The heat pump's answer through the optical interface, as the line delivers it, fifteen
// times with a pause between: each is shown as its telegram (the Elster line).
TEST_P(AnswerAtLineSpeed, IsShownAsATelegramEveryTime) {
  constexpr int answers = 15;
  const std::vector<std::uint8_t> answer = bytes_of(cs_read_answer_telegram(0x180, 0x000c, 0x00d7));
  const std::string printed = Run([&] {
    ASSERT_TRUE(ForwardsTo(optical_line_)) << "the run did not begin";
    for (int sent = 0; sent < answers; ++sent) {
      for (std::size_t at = 0; at < answer.size(); at += GetParam().bytes_per_write) {
        const std::size_t count = std::min(GetParam().bytes_per_write, answer.size() - at);
        ASSERT_TRUE(optical_line_.write(
            std::vector<std::uint8_t>(answer.begin() + static_cast<long>(at),
                                      answer.begin() + static_cast<long>(at + count))));
        std::this_thread::sleep_for(GetParam().apart);
      }
      EXPECT_EQ(comfortsoft_line_.read_exactly(answer.size(), 2000), answer);
      std::this_thread::sleep_for(100ms);
    }
  });
  const std::string shown = "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n";
  int times = 0;
  for (std::size_t at = printed.find(shown); at != std::string::npos;
       at = printed.find(shown, at + 1)) {
    ++times;
  }
  EXPECT_EQ(times, answers) << printed;
}

INSTANTIATE_TEST_SUITE_P(Paces, AnswerAtLineSpeed,
                         testing::Values(PaceCase{"SingleBytesAt2400Baud", 1, 5ms},
                                         PaceCase{"UsbAdapterChunks", 3, 16ms}),
                         [](const testing::TestParamInfo<PaceCase>& pace) {
                           return std::string(pace.param.name);
                         });

// The optical interface goes away (its adapter unplugged): one box, and the window goes on
// answering without the loop burning the processor, while ComfortSoft's bytes still come in.
// Stopp ends the run within a second.
TEST_F(NullModemLineTest, VanishedOpticalPortShowsOneBoxAndLeavesTheWindowServed) {
  const std::uint32_t window_thread = current_thread_id();
  long wakeups = -1;
  bool answered = false;
  bool stopped_in_time = false;
  const std::string printed = Run([&] {
    ASSERT_TRUE(ForwardsTo(optical_line_)) << "the run did not begin";
    optical_line_.hang_up();
    ASSERT_TRUE(eventually([&] { return !BoxTextsFromSession().empty(); }, 5s)) << "no box came";
    ASSERT_TRUE(comfortsoft_line_.write(std::string("\x0D\x01\x02", 3)));
    const long before = voluntary_switches_of_thread(window_thread);
    std::this_thread::sleep_for(200ms);
    wakeups = voluntary_switches_of_thread(window_thread) - before;
    answered = OnGuiWithin([this] { form_->pcMain->SetActivePage(form_->tsFilter); }, 1s);
    const auto clicked = std::chrono::steady_clock::now();
    OnGuiWithin([this] { Click(form_->btnStart); }, 1s);
    stopped_in_time = eventually([this] { return RunEnded(); }, 1s);
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, 3s);
    // A loop that never lets the window run ends only when ComfortSoft's port goes.
    if (!stopped_in_time) comfortsoft_line_.hang_up();
  });
  EXPECT_TRUE(answered) << "the window did not answer after the box";
  EXPECT_TRUE(stopped_in_time) << "Stopp did not end the run within a second";
  EXPECT_LE(wakeups, 50) << "the loop spins with the port gone";
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Input/output error"});
  EXPECT_TRUE(printed.ends_with("== stop\n")) << printed;
}

}  // namespace
