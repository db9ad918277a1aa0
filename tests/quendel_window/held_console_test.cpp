// Quendel's bridge beside a console that takes no output (a terminal held with Ctrl+S): the
// bridge prints through a stream that leaves lines out rather than wait, so ComfortSoft is
// answered and the window works while the console is held; once it takes output again it
// gets whole lines in order and one line counting those left out. The telegram log keeps
// every line meanwhile.

#include <cstdio>
#include <memory>

#include "platform/standard_output.h"
#include "tests/quendel_window/quendel_window_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/read_until_text.h"
#include "tests/support/simulation_read_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"
#include "tests/support/text_lines.h"

namespace {

using namespace std::chrono_literals;

// The main window with the bridge's standard output on a terminal that the test holds; the
// process's own stdout comes back after each test.
class HeldConsoleTest : public QuendelWindowTest {
 protected:
  void SetUp() override {
    QuendelWindowTest::SetUp();
    ASSERT_TRUE(console_.ok());
    std::fflush(stdout);
    held_stream_ = open_standard_output_stream(console_.written(), WhenConsoleHeld::drop_lines);
    ASSERT_NE(held_stream_, nullptr);
    saved_stdout_ = stdout;
    stdout = held_stream_;
  }

  void TearDown() override {
    GiveStdoutBack();
    QuendelWindowTest::TearDown();
  }

  // The test's own stdout again, for the checks and gtest's report; the held stream ends
  // with what its console takes.
  void GiveStdoutBack() {
    if (held_stream_ == nullptr) return;
    stdout = saved_stdout_;
    console_.release();
    std::fclose(held_stream_);
    held_stream_ = nullptr;
  }

  // From a session: runs `action` on the window's thread and waits for it at most `limit`.
  // A window thread held up shows as false instead of holding the test; the action may still
  // run later, while the test ends the run.
  bool OnGuiWithin(const std::function<void()>& action, std::chrono::milliseconds limit = 5s) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        form_,
        [action, done] {
          action();
          *done = true;
        },
        Qt::QueuedConnection);
    return eventually([&] { return done->load(); }, limit, 5ms);
  }

  // From a session: whether the run has ended and the button says Start again.
  bool RunEndedWithin(std::chrono::milliseconds limit) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    const auto look = [this, ended] { *ended = form_->btnStart->Caption() == "Start"; };
    return eventually([&] { return OnGuiWithin(look) && *ended; }, limit, 20ms);
  }

  TestConsole console_{TestConsole::Kind::terminal};
  std::FILE* held_stream_ = nullptr;
  std::FILE* saved_stdout_ = nullptr;
};

TEST_F(HeldConsoleTest, ReadsAreAnsweredAndStoppWorksWhileTheConsoleIsHeld) {
  TempDir folder;
  const std::string log_path = folder.File("cs.log");
  form_->pcMain->SetActivePage(form_->tsFilter);
  ASSERT_TRUE(form_->cbxUseElsterTable->Checked());
  ASSERT_FALSE(form_->cbxCanTelegram->Checked());
  ASSERT_FALSE(form_->cbxRecvTelegram->Checked());
  Click(form_->cbxCanTelegram);
  Click(form_->cbxRecvTelegram);
  Type(form_->edLog, log_path);
  Click(form_->cbxLog);
  form_->pcMain->SetActivePage(form_->tsStart);

  console_.hold();
  ASSERT_FALSE(console_.has_room(0));
  comfortsoft_.send_one_byte_per(4ms);

  int answered = 0;
  bool served = false;
  bool tabs_followed = true;
  bool stopp_taken = false;
  bool port_quiet_after_stopp = false;
  std::string console_after_release;
  std::atomic<bool> session_over{false};
  std::thread session([&] {
    served = WaitUntilServing(builtin_kennwort);
    for (int read = 0; served && read < reads_while_held; ++read) {
      const ReadCase& telegram = read_cases()[read % read_cases().size()];
      if (comfortsoft_.exchange(telegram.request) != telegram.answer) break;
      ++answered;
      // The window follows a click on a tab meanwhile.
      if (read % 50 == 25) {
        tabs_followed = tabs_followed && OnGuiWithin([&] {
                          form_->pcMain->SetActivePage(form_->tsFilter);
                          form_->pcMain->SetActivePage(form_->tsStart);
                        });
      }
    }
    stopp_taken = OnGuiWithin([&] { Click(form_->btnStart); }) && RunEndedWithin(5s);
    const bool still_held = !console_.has_room(0);
    comfortsoft_.send(read_cases()[0].request);
    port_quiet_after_stopp = comfortsoft_.read_rest(300).empty() && still_held;
    console_.release();
    // The console gets what waited, then the count line, at the pace its writer and the
    // kernel keep: read until the count line ends what it shows.
    read_until_text(console_.far_end(), console_after_release, [](const std::string& shown) {
      return text_lines::ends_with_left_out_count(shown);
    });
    // A run that did not end on the Stopp above ends now.
    QMetaObject::invokeMethod(
        form_,
        [this] {
          if (form_->btnStart->Caption() == "Stopp") Click(form_->btnStart);
        },
        Qt::QueuedConnection);
    session_over = true;
  });
  Click(form_->btnStart);
  // The session still asks the window's thread once the run has ended.
  while (!session_over) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  session.join();
  GiveStdoutBack();

  ASSERT_TRUE(served);
  EXPECT_EQ(answered, reads_while_held) << "a read went unanswered while the console was held";
  EXPECT_TRUE(tabs_followed);
  EXPECT_TRUE(stopp_taken) << "Stopp took no effect while the console was held";
  EXPECT_TRUE(port_quiet_after_stopp);

  // The log holds every line of the run; the stand-in's identification was answered once
  // or, when its first bytes met the drain at the loop's start, again.
  const std::string log = file_contents(log_path);
  const int identifications = repeats_at_start(log, identification_log);
  EXPECT_GE(identifications, 1) << log;
  const std::string expected_log = logged_in_run(identifications);
  const std::string expected_console = printed_in_run(identifications);
  EXPECT_EQ(lines_of(log).size(), lines_of(expected_log).size());
  EXPECT_TRUE(log == expected_log)
      << "first line that differs: " << first_difference(log, expected_log);

  // The console got the lines that fitted, whole and in order, then the count of the rest.
  EXPECT_TRUE(is_kept_lines_and_count(console_after_release, expected_console));
}

}  // namespace
