#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaObject>
#include <QTest>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/device_code.h"
#include "bridge/device_side.h"
#include "bridge/telegram_log.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scan_table_fixture.h"
#include "tests/support/scoped_env.h"
#include "toolkit/dialogs.h"
#include "win/ucs_dlg.h"

inline constexpr std::uint16_t builtin_kennwort = 0x4a07;

inline std::vector<std::uint8_t> bytes_of(const CsTelegram& telegram) {
  return std::vector<std::uint8_t>(telegram.begin(), telegram.end());
}

// Quendel's main window as a person meets it, with ComfortSoft's stand-in on a pseudo-terminal
// that COM4 names. Error boxes are answered with OK and recorded. The bridge module's
// process-wide state goes back to its start after each test.
class QuendelWindowTest : public ScanTableTest {
 protected:
  void SetUp() override {
    ScanTableTest::SetUp();
    ASSERT_TRUE(comfortsoft_line_.ok());
    saved_kennwort_ = kennwort;
    std::copy(std::begin(device_id_failures), std::end(device_id_failures),
              saved_failures_.begin());
    dialog_seam::AnswerBoxes([](const dialog_seam::ShownBox&) { return int(mrOk); });
    form_ = new TForm1(nullptr);
    Form1 = form_;
    form_->Show();
    // The keyboard goes to the active window, as on a desktop.
    QApplication::setActiveWindow(form_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_, 2000));
  }

  void TearDown() override {
    delete form_;
    Form1 = nullptr;
    dialog_seam::Reset();
    if (log_file != nullptr) set_log_file(false, "");
    kennwort = saved_kennwort_;
    std::copy(saved_failures_.begin(), saved_failures_.end(), std::begin(device_id_failures));
    device_side = dsSimulation;
    stop_flag = false;
    ScanTableTest::TearDown();
  }

  // Clicks a control as a person would, with the mouse.
  static void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }
  // Replaces an edit's text by typing.
  static void Type(TEdit* field, const std::string& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromStdString(text));
  }
  // Picks an item of a drop-down list with the keyboard, as a person would.
  static void Pick(TComboBox* list, int index) {
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int at = 0; at < index; ++at) QTest::keyClick(list, Qt::Key_Down);
  }

  // Runs `action` on the GUI thread, from the session's thread, while the bridge loop
  // processes window messages; returns once it has run.
  void OnGui(const std::function<void()>& action) {
    QMetaObject::invokeMethod(form_, action, Qt::BlockingQueuedConnection);
  }

  // Clicks Start. While the run lasts, `session` talks to the bridge from a thread of its own;
  // when it returns (or after time_limit), Stopp is clicked through one call queued to the
  // window thread, so that nothing else wakes the loop meanwhile. Gives what the bridge
  // printed.
  std::string Run(const std::function<void()>& session,
                  std::chrono::milliseconds time_limit = std::chrono::seconds(60)) {
    testing::internal::CaptureStdout();
    std::mutex mutex;
    std::condition_variable session_over;
    bool done = false;
    std::atomic<bool> stopp_handled{false};
    std::thread talker([&] {
      session();
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
      session_over.notify_all();
    });
    std::thread stopper([&] {
      {
        std::unique_lock<std::mutex> lock(mutex);
        session_over.wait_for(lock, time_limit, [&] { return done; });
      }
      QMetaObject::invokeMethod(
          form_,
          [&] {
            if (form_->btnStart->Caption() == "Stopp") Click(form_->btnStart);
            stopp_handled = true;
          },
          Qt::QueuedConnection);
    });
    Click(form_->btnStart);
    // The session may still ask for the GUI thread after a run that ended early, and the
    // queued Stopp must have run before the next run begins.
    while (!stopp_handled) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    talker.join();
    stopper.join();
    return testing::internal::GetCapturedStdout();
  }

  // From a session: waits until the run has begun. The button says Stopp once the ports
  // are open, and the GUI thread then runs `OnGui` only inside the bridge loop.
  bool WaitUntilRunning(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return WaitForStartButton("Stopp", limit);
  }

  // From a session: waits until the run has ended by itself and the button says Start again.
  bool WaitUntilRunEnded(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return WaitForStartButton("Start", limit);
  }

  // From a session: waits until the Start button's caption is `caption`.
  bool WaitForStartButton(const char* caption, std::chrono::milliseconds limit) {
    const auto shows = [&] {
      bool shown = false;
      OnGui([&] { shown = form_->btnStart->Caption() == caption; });
      return shown;
    };
    return eventually(shows, limit, std::chrono::milliseconds(20));
  }

  // From a session: whether a byte from ComfortSoft reaches the optical interface's line (a
  // "NULL-Modem" run has begun and forwards).
  bool ForwardsTo(PtyPair& optical) {
    const std::vector<std::uint8_t> probe = {0x11};
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (!comfortsoft_line_.write(probe)) return false;
      if (optical.read_until_quiet(50, 500) == probe) return true;
    }
    return false;
  }

  // Sends the identification until it is answered with `code`: bytes that come while the
  // bridge drains its line at the loop's start are echoed but not answered.
  // `echoes`: the side echoes every byte (Simulation).
  bool WaitUntilServing(std::uint16_t code, bool echoes = true, int limit_ms = 10000) {
    return ServedOn(comfortsoft_line_, comfortsoft_, code, echoes, limit_ms);
  }

  // The same on another line with its own stand-in.
  static bool ServedOn(PtyPair& line, ComfortSoftStandin& comfortsoft, std::uint16_t code,
                       bool echoes = true, int limit_ms = 10000) {
    const CsTelegram identification = cs_identification_telegram();
    std::vector<std::uint8_t> expected;
    if (echoes) expected = bytes_of(identification);
    const CsTelegram answer = cs_ack_value_telegram(code);
    expected.insert(expected.end(), answer.begin(), answer.end());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      comfortsoft.send(identification);
      std::vector<std::uint8_t> came = line.read_until_quiet(150, 1000);
      if (came.size() >= expected.size() &&
          std::equal(expected.begin(), expected.end(), came.end() - expected.size())) {
        return true;
      }
    }
    return false;
  }

  PtyPair comfortsoft_line_;
  ScopedEnv com4_{"COM4", comfortsoft_line_.slave_path().c_str()};
  TForm1* form_ = nullptr;

 private:
  std::uint16_t saved_kennwort_ = 0;
  std::array<std::uint8_t, 256> saved_failures_{};

 protected:
  // ComfortSoft as Simulation answers it (every byte echoed), and as the other sides do.
  ComfortSoftStandin comfortsoft_{comfortsoft_line_, true};
  ComfortSoftStandin comfortsoft_without_echo_{comfortsoft_line_, false};
};
