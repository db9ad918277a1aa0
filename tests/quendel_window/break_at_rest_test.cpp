// A break while Quendel's bridge loop waits at rest, on lines that are readable for a break as
// a real port that marks its line errors in its input is: the loop wakes for it as for a byte,
// and it keeps its place among the bytes. On "Simulation" it drops the partial telegram and
// shows in the monitor; on "NULL-Modem" it is passed on. Nothing else wakes the loop here: the
// lines tell CTS changes through a descriptor, and the monitors rest before each break.

#include <memory>
#include <optional>

#include "bridge/device_side.h"
#include "tests/quendel_window/quendel_window_fixture.h"
#include "tests/support/borrowed_serial_device.h"
#include "tests/support/screen_lines.h"
#include "units/console_wnd.h"

namespace {

using Clock = std::chrono::steady_clock;

// Well inside the 1000 ms an idle pass waits at most, and the 200 ms of a monitor's timer.
constexpr auto promptly = std::chrono::milliseconds(100);
// Long enough for a monitor's timer to show what waits and rest.
constexpr auto monitor_rest = std::chrono::milliseconds(400);

// A scripted line at rest: readable for input (a break too), CTS changes told.
void at_rest(ScriptedSerialDevice& line) {
  line.give_input_fd();
  line.report_modem_changes(ModemChanges::reported);
}

// The moment the loop took a break from the line.
class BreakTakenLine final : public BorrowedSerialDevice {
 public:
  using BorrowedSerialDevice::BorrowedSerialDevice;

  int line_errors(std::uint32_t& bits) override {
    const int error = BorrowedSerialDevice::line_errors(bits);
    if ((bits & CE_BREAK) != 0) {
      std::lock_guard hold(lock_);
      taken_at_ = Clock::now();
    }
    return error;
  }

  std::optional<Clock::time_point> TakenAt() {
    std::lock_guard hold(lock_);
    return taken_at_;
  }

 private:
  std::mutex lock_;
  std::optional<Clock::time_point> taken_at_;
};

// When the first break since `before` changes of the break state went out on the line.
std::optional<Clock::time_point> break_sent(const ScriptedSerialDevice& line, std::size_t before) {
  const auto breaks = line.breaks();
  if (breaks.size() <= before) return std::nullopt;
  return breaks[before].at;
}

using BreakAtRestTest = QuendelWindowTest;

TEST_F(BreakAtRestTest, SimulationDropsThePartialTelegramAndShowsTheBreak) {
  ScriptedSerialDevice line;
  at_rest(line);
  auto taken = std::make_unique<BreakTakenLine>(line);
  BreakTakenLine& break_taken = *taken;
  delete cs_port;
  cs_port = new TComm(nullptr, std::move(taken));
  const std::vector<std::uint8_t> identification = bytes_of(cs_identification_telegram());
  const std::vector<std::uint8_t> half(identification.begin(), identification.begin() + 6);
  const std::vector<std::uint8_t> rest(identification.begin() + 6, identification.end());
  // Every byte echoed; the identification after the break answered.
  std::vector<std::uint8_t> expected = half;
  expected.insert(expected.end(), rest.begin(), rest.end());
  expected.insert(expected.end(), identification.begin(), identification.end());
  const CsTelegram answer = cs_ack_value_telegram(builtin_kennwort);
  expected.insert(expected.end(), answer.begin(), answer.end());
  std::optional<Clock::duration> took;
  Run([&] {
    ASSERT_TRUE(eventually(
        [&] { return line.is_open() && line.calls(ScriptedSerialDevice::Call::ModemStatus) > 0; }));
    line.queue_input(half);
    ASSERT_TRUE(eventually([&] { return line.written().size() == half.size(); }));
    std::this_thread::sleep_for(monitor_rest);
    const Clock::time_point sent = Clock::now();
    line.inject_line_errors(CE_BREAK);
    ASSERT_TRUE(eventually([&] { return break_taken.TakenAt().has_value(); }));
    took = *break_taken.TakenAt() - sent;
    // The rest of the telegram begins none of its own: echoed, not answered.
    line.queue_input(rest);
    line.queue_input(identification);
    EXPECT_TRUE(eventually([&] { return line.written().size() >= expected.size(); }));
    std::this_thread::sleep_for(monitor_rest);
  });
  ASSERT_TRUE(took);
  EXPECT_LT(*took, promptly) << "the loop found the break later, not woken by it";
  EXPECT_EQ(line.written(), expected);

  // The break shows at the start of a line of its own: a new line was begun for it.
  cs_port->CommMonitor();
  const std::vector<std::string> shown = screen_lines(*cs_port->Monitor.Window());
  std::string all;
  for (const std::string& row : shown) all += row + "\n";
  EXPECT_NE(all.find("\n<err 0x10: BREAK>"), std::string::npos) << all;
  destroy_bridge_objects();
}

class NullModemBreakAtRestTest : public QuendelWindowTest {
 protected:
  void SetUp() override {
    QuendelWindowTest::SetUp();
    Pick(form_->cbDevice, dsNullModem);
    at_rest(comfortsoft);
    at_rest(optical);
    delete cs_port;
    cs_port = new TComm(nullptr, std::make_unique<BorrowedSerialDevice>(comfortsoft));
    second_port = new TComm(nullptr, std::make_unique<BorrowedSerialDevice>(optical));
  }
  // The ports borrow the test's devices: they go before the devices do.
  void TearDown() override {
    destroy_bridge_objects();
    QuendelWindowTest::TearDown();
  }

  // Injects a break on `from` once the loop rests; how long until the first break went out
  // on `to`.
  static std::optional<Clock::duration> BreakPassedOn(ScriptedSerialDevice& from,
                                                      const ScriptedSerialDevice& to) {
    std::this_thread::sleep_for(monitor_rest);
    const std::size_t before = to.breaks().size();
    const Clock::time_point sent = Clock::now();
    from.inject_line_errors(CE_BREAK);
    if (!eventually([&] { return break_sent(to, before).has_value(); }, std::chrono::seconds(1))) {
      return std::nullopt;
    }
    return *break_sent(to, before) - sent;
  }

  ScriptedSerialDevice comfortsoft;
  ScriptedSerialDevice optical;
};

TEST_F(NullModemBreakAtRestTest, BreakFromEitherLineIsPassedOnAtOnce) {
  std::optional<Clock::duration> from_comfortsoft;
  std::optional<Clock::duration> from_optical;
  Run([&] {
    ASSERT_TRUE(eventually([&] { return !optical.dtr() && optical.rts(); }))
        << "the forwarding branch never began";
    // A break from ComfortSoft goes back on its own line first, then on the optical line.
    from_comfortsoft = BreakPassedOn(comfortsoft, comfortsoft);
    EXPECT_TRUE(eventually([&] { return optical.breaks().size() == 2; }));
    // One from the optical interface goes to ComfortSoft only.
    from_optical = BreakPassedOn(optical, comfortsoft);
    EXPECT_TRUE(eventually([&] { return comfortsoft.breaks().size() == 4; }));
  });
  ASSERT_TRUE(from_comfortsoft) << "ComfortSoft's break was not passed on";
  EXPECT_LT(*from_comfortsoft, promptly);
  ASSERT_TRUE(from_optical) << "the optical interface's break was not passed on";
  EXPECT_LT(*from_optical, promptly);
  EXPECT_EQ(optical.breaks().size(), 2u);
  EXPECT_EQ(comfortsoft.breaks().size(), 4u);
  for (const ScriptedSerialDevice* line : {&comfortsoft, &optical}) {
    const auto breaks = line->breaks();
    for (std::size_t on = 0; on + 1 < breaks.size(); on += 2) {
      EXPECT_TRUE(breaks[on].on && !breaks[on + 1].on);
      EXPECT_GE(breaks[on + 1].at - breaks[on].at, std::chrono::milliseconds(20))
          << "a break is held 20 ms";
    }
  }
}

}  // namespace
