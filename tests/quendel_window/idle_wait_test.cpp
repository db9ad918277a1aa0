// Quendel's bridge loop at rest on "Simulation" and "NULL-Modem": it sleeps while nothing
// comes (few wake-ups of the window thread over 200 ms of silence, where a pass a millisecond
// wakes some 200 times) and wakes at once for a byte, a change of CTS the device reports, and a
// click on Stopp.

#include <memory>

#include "platform/thread_id.h"
#include "tests/quendel_window/quendel_window_fixture.h"
#include "tests/support/borrowed_serial_device.h"
#include "tests/support/thread_wakeups.h"

namespace {

constexpr long most_idle_wakeups = 50;

class IdleWaitTest : public QuendelWindowTest {
 protected:
  // Clicks Start; on a thread of its own, `until_serving` waits until the run serves, the
  // window thread's wake-ups are counted over 200 ms of silence, `after_silence` checks that
  // the run still serves, and Stopp is clicked from that thread. Gives the wake-ups (-1 when
  // the run never served) and what the run printed.
  long IdleThenStopp(const std::function<bool()>& until_serving,
                     const std::function<void()>& after_silence, std::string& printed) {
    const std::uint32_t window_thread = current_thread_id();
    long idle_wakeups = -1;
    std::atomic<bool> done{false};
    std::thread session([&] {
      if (until_serving()) {
        const long before = voluntary_switches_of_thread(window_thread);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        idle_wakeups = voluntary_switches_of_thread(window_thread) - before;
        after_silence();
      }
      OnGui([&] {
        if (form_->btnStart->Caption() == "Stopp") Click(form_->btnStart);
      });
      done = true;
    });
    testing::internal::CaptureStdout();
    Click(form_->btnStart);
    printed = testing::internal::GetCapturedStdout();
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    session.join();
    EXPECT_EQ(form_->btnStart->Caption(), "Start");
    EXPECT_TRUE(printed.ends_with("== stop\n")) << printed;
    return idle_wakeups;
  }
};

// A pseudo-terminal has no modem lines: CTS cannot change, and the loop waits for bytes alone.
TEST_F(IdleWaitTest, SimulationSleepsOnAQuietLineAndWakesForATelegram) {
  std::string printed;
  const long wakeups =
      IdleThenStopp([&] { return WaitUntilServing(builtin_kennwort); },
                    [&] {
                      EXPECT_EQ(comfortsoft_.exchange(cs_read_telegram(0x180, 0x000c)),
                                cs_read_answer_telegram(0x180, 0x000c, 0x00d7));
                    },
                    printed);
  EXPECT_GE(wakeups, 0) << "the bridge did not serve";
  EXPECT_LE(wakeups, most_idle_wakeups);
}

class NullModemIdleTest : public IdleWaitTest {
 protected:
  void SetUp() override {
    IdleWaitTest::SetUp();
    ASSERT_TRUE(optical_line_.ok());
    Pick(form_->cbDevice, dsNullModem);
  }

  PtyPair optical_line_;
  ScopedEnv com5_{"COM5", optical_line_.slave_path().c_str()};
};

// Both lines silent and no partial block from the optical side: no rule can fall due, and the
// loop waits for either port's bytes; the first byte after the silence passes at once, both
// ways.
TEST_F(NullModemIdleTest, SleepsOnQuietLinesAndPassesTheNextByteEachWay) {
  std::string printed;
  const long wakeups =
      IdleThenStopp([&] { return ForwardsTo(optical_line_); },
                    [&] {
                      const CsTelegram answer = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
                      ASSERT_TRUE(optical_line_.write(bytes_of(answer)));
                      EXPECT_EQ(comfortsoft_line_.read_exactly(12, 2000), bytes_of(answer));
                      const CsTelegram request = cs_read_telegram(0x180, 0x000c);
                      ASSERT_TRUE(comfortsoft_line_.write(bytes_of(request)));
                      EXPECT_EQ(optical_line_.read_exactly(12, 2000), bytes_of(request));
                    },
                    printed);
  EXPECT_GE(wakeups, 0) << "the bridge did not forward";
  EXPECT_LE(wakeups, most_idle_wakeups);
}

// ComfortSoft's line as a scripted device that tells its CTS changes through a descriptor,
// as a serial port with modem lines does: at rest the loop looks at CTS only when it changes,
// and a change to on sends the two 0x00 bytes at once.
TEST_F(IdleWaitTest, SimulationWakesForACtsChangeTheDeviceReports) {
  ScriptedSerialDevice line;
  line.give_input_fd();
  line.report_modem_changes(ModemChanges::reported);
  delete cs_port;
  cs_port = new TComm(nullptr, std::make_unique<BorrowedSerialDevice>(line));
  int looks_at_rest = -1;
  std::vector<std::uint8_t> sent_within_window;
  std::string printed;
  const long wakeups = IdleThenStopp(
      [&] {
        return eventually([&] {
          return line.is_open() && line.calls(ScriptedSerialDevice::Call::ModemStatus) > 0;
        });
      },
      [&] {
        looks_at_rest = line.calls(ScriptedSerialDevice::Call::ModemStatus);
        const std::size_t before = line.written().size();
        line.set_modem_lines(MS_CTS_ON);
        // Well inside the 1000 ms an idle pass waits at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<std::uint8_t> written = line.written();
        sent_within_window.assign(written.begin() + static_cast<long>(before), written.end());
      },
      printed);
  EXPECT_GE(wakeups, 0) << "the bridge never looked at CTS";
  EXPECT_LE(wakeups, most_idle_wakeups);
  EXPECT_EQ(sent_within_window, (std::vector<std::uint8_t>{0x00, 0x00}));
  EXPECT_LE(looks_at_rest, 5) << "CTS is looked at when it changes, not every millisecond";
  destroy_bridge_objects();
}

// ComfortSoft's line as a scripted device that has CTS but tells no change of it, as a port
// whose driver cannot wait for its modem lines: the loop looks at CTS often enough that each
// change to on sends the two 0x00 bytes within a few milliseconds.
TEST_F(IdleWaitTest, SimulationLooksAtACtsThatTheDeviceDoesNotReport) {
  ScriptedSerialDevice line;
  line.give_input_fd();
  line.report_modem_changes(ModemChanges::polled);
  delete cs_port;
  cs_port = new TComm(nullptr, std::make_unique<BorrowedSerialDevice>(line));
  std::vector<int> seen_after_ms;
  std::string printed;
  IdleThenStopp(
      [&] {
        return eventually([&] {
          return line.is_open() && line.calls(ScriptedSerialDevice::Call::ModemStatus) > 0;
        });
      },
      [&] {
        for (int change = 0; change < 5; ++change) {
          const std::size_t before = line.written().size();
          const auto changed = std::chrono::steady_clock::now();
          line.set_modem_lines(MS_CTS_ON);
          if (!eventually([&] { return line.written().size() >= before + 2; },
                          std::chrono::milliseconds(50))) {
            seen_after_ms.push_back(-1);
          } else {
            seen_after_ms.push_back(
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - changed)
                                     .count()));
          }
          line.set_modem_lines(0);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      },
      printed);
  EXPECT_EQ(std::count(seen_after_ms.begin(), seen_after_ms.end(), -1), 0)
      << "changes to on not answered within 50 ms: " << testing::PrintToString(seen_after_ms);
  const std::vector<std::uint8_t> written = line.written();
  EXPECT_EQ(written, std::vector<std::uint8_t>(10, 0x00)) << "two 0x00 bytes per change";
  destroy_bridge_objects();
}

// CTS is on already when the run starts: the first pass counts it as a change and sends the
// two 0x00 bytes at once, with nothing else to wake the loop.
TEST_F(IdleWaitTest, SimulationSendsTwoZeroBytesAtOnceForCtsOnAtStart) {
  ScriptedSerialDevice line;
  line.give_input_fd();
  line.report_modem_changes(ModemChanges::reported);
  line.set_modem_lines(MS_CTS_ON);
  delete cs_port;
  cs_port = new TComm(nullptr, std::make_unique<BorrowedSerialDevice>(line));
  std::vector<std::uint8_t> sent_at_start;
  std::string printed;
  IdleThenStopp(
      [&] {
        return eventually([&] { return line.is_open(); }) &&
               eventually([&] { return line.written().size() >= 2; },
                          std::chrono::milliseconds(100));
      },
      [&] { sent_at_start = line.written(); }, printed);
  EXPECT_EQ(sent_at_start, (std::vector<std::uint8_t>{0x00, 0x00}));
  destroy_bridge_objects();
}

}  // namespace
