// The serial CAN driver base: the device name rule, line assembly against a clock the test
// moves, and the operations a driver without its own form answers with false.
#include "comm/kcan_comm_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/test_clock.h"

namespace {

// The line-gathering base with the one operation it leaves open filled in.
class LineDriver final : public KCanCommDriver {
 public:
  using KCanCommDriver::KCanCommDriver;
  bool Receive(KCanFrame&) override { return false; }
};

// A driver on a scripted, open port whose clock and sleeps the test owns.
class LineAssemblyTest : public testing::Test {
 protected:
  void SetUp() override {
    auto scripted = std::make_unique<ScriptedSerialDevice>();
    // The raw pointer is taken before the move hands the device to the driver. It stays usable
    // only while the driver lives, also after Close(), which leaves the device object in place.
    device = scripted.get();
    driver = std::make_unique<LineDriver>(std::move(scripted));
    clock.Set(1000);
    driver->SetClock(clock);
    driver->SetComPortNr(3);
    ASSERT_TRUE(driver->InitCOM());
    ASSERT_TRUE(driver->IsOpen());
  }

  // Queues the text and reads it character by character at the current time.
  void read_text(const std::string& text) {
    // The clock does not move while the text is read, so no gap arises between its characters. A
    // failed ASSERT_EQ leaves only this helper; the calling test goes on.
    device->queue_input(text);
    for (char c : text) ASSERT_EQ(driver->ReadChar(), static_cast<std::uint8_t>(c));
  }

  std::string line() const { return std::string(driver->Line(), driver->LineLength()); }

  TestClock clock{TestClock::Readings::standing};
  ScriptedSerialDevice* device = nullptr;
  // Declared after the clock, so it is destroyed before the clock that SetClock gave it.
  std::unique_ptr<LineDriver> driver;
};

struct GapCase {
  // Both times are line clock readings in milliseconds, which run from 0 to 999,999,999 and then
  // start again at 0.
  std::int32_t first_at;
  std::int32_t second_at;
  const char* line;
};

void PrintTo(const GapCase& c, std::ostream* out) { *out << c.first_at << " then " << c.second_at; }

class LineGapTest : public LineAssemblyTest, public testing::WithParamInterface<GapCase> {};

// A gap of up to 50 ms keeps the line and a longer one drops it: at 1051 the "a" from 1000 is 51
// ms old, so "b" stands alone. A waiting character is read without a sleep in both cases.
TEST_P(LineGapTest, SecondCharacterJoinsOrStartsTheLine) {
  clock.Set(GetParam().first_at);
  read_text("a");
  clock.Set(GetParam().second_at);
  read_text("b");
  EXPECT_EQ(line(), GetParam().line);
  EXPECT_TRUE(clock.Waits().empty());
}

// In the wrapped cases the second reading is the smaller one, so plain subtraction would be
// negative. Adding the clock's range of 1,000,000,000 gives the true gap: 20 - 999,999,990 +
// 1,000,000,000 = 30.
INSTANTIATE_TEST_SUITE_P(
    Gaps, LineGapTest,
    testing::Values(GapCase{1000, 1000, "ab"}, GapCase{1000, 1050, "ab"},  // at the limit
                    GapCase{1000, 1051, "b"},                              // past it
                    GapCase{999'999'990, 20, "ab"},   // the clock wrapped: 30 ms
                    GapCase{999'999'990, 41, "b"}));  // the clock wrapped: 51 ms

TEST_F(LineAssemblyTest, IdleReadSleepsOnlyWithAnEmptyLine) {
  EXPECT_EQ(driver->ReadChar(), read_nothing_waiting);
  EXPECT_EQ(clock.Timeouts(), std::vector<int>{1});

  clock.ClearWaits();
  read_text("t18");
  // Age counts from the last character: 50 ms is still within the limit, and the one more below
  // makes it 51.
  clock.Advance(50);
  EXPECT_EQ(driver->ReadChar(), read_nothing_waiting);  // the half line is still fresh
  EXPECT_EQ(line(), "t18");
  clock.Advance(1);
  EXPECT_EQ(driver->ReadChar(), read_nothing_waiting);  // now stale: cleared, without a sleep
  EXPECT_EQ(line(), "");
  EXPECT_TRUE(clock.Waits().empty());

  // The line is empty again, so this read sleeps its 1 ms like the first one.
  EXPECT_EQ(driver->ReadChar(), read_nothing_waiting);
  EXPECT_EQ(clock.Timeouts(), std::vector<int>{1});
}

TEST_F(LineAssemblyTest, CharacterAfterTheFullLineOverflowsIt) {
  // 126 characters are the most a line holds, and the terminator then sits at index 126.
  read_text(std::string(125, 'x') + "y");
  EXPECT_EQ(driver->LineLength(), 126);
  EXPECT_EQ(line().back(), 'y');
  EXPECT_EQ(driver->Line()[126], '\0');

  // The 127th character costs the whole line and is itself lost: the line is empty afterwards, not
  // "z".
  device->queue_input("z");
  EXPECT_EQ(driver->ReadChar(), read_line_too_long);
  EXPECT_EQ(line(), "");
  read_text("w");  // the next character opens a new line
  EXPECT_EQ(line(), "w");
}

TEST_F(LineAssemblyTest, LineErrorClearsTheLineAndIsPassedUp) {
  read_text("t18");
  device->inject_line_errors(CE_FRAME | CE_OVERRUN);
  // The error flags are combined with read_line_error in one result, so the caller can tell what
  // went wrong on the line.
  EXPECT_EQ(driver->ReadChar(), static_cast<std::int32_t>(read_line_error | CE_FRAME | CE_OVERRUN));
  EXPECT_EQ(line(), "");
  EXPECT_TRUE(clock.Waits().empty());
}

TEST_F(LineAssemblyTest, ClearAndStartReplaceTheLine) {
  read_text("abc");
  driver->StartLine('t');
  EXPECT_EQ(line(), "t");
  // Line() must be terminated right after the new character; without that, the old text would show
  // through as "tbc".
  EXPECT_STREQ(driver->Line(), "t");
  driver->ClearLine();
  EXPECT_EQ(line(), "");
  EXPECT_STREQ(driver->Line(), "");
}

TEST_F(LineAssemblyTest, CloseEndsThePortAndBaseOperationsRefuse) {
  const std::uint8_t telegram[12] = {0x0D};
  // SetUp opened the port, so these refusals come from the base itself and not from a closed port.
  EXPECT_FALSE(driver->Send(KCanFrame{}));
  EXPECT_FALSE(driver->SendTelegram(telegram));
  EXPECT_EQ(driver->Spare(), 0);
  EXPECT_EQ(driver->Close(), 0);
  EXPECT_FALSE(driver->IsOpen());
  EXPECT_EQ(driver->Close(), 0);  // a second close does nothing
  // Counted at the device: two closes of the driver reach it once.
  EXPECT_EQ(device->calls(ScriptedSerialDevice::Call::Close), 1);
}

// A driver that fills in only what KCanDriver leaves pure.
class BareDriver final : public KCanDriver {
 public:
  std::int32_t Close() override { return 0; }
  bool IsOpen() override { return false; }
  bool Receive(KCanFrame&) override { return false; }
  std::int32_t Spare() override { return 0; }
};

TEST(KCanDriverTest, SendsOfTheBaseRefuse) {
  BareDriver driver;
  const std::uint8_t telegram[12] = {0x0D};
  EXPECT_FALSE(driver.Send(KCanFrame{}));
  EXPECT_FALSE(driver.SendTelegram(telegram));
  EXPECT_FALSE(driver.Simulation);
  EXPECT_FALSE(driver.Trace);
}

struct NameCase {
  const char* given;
  const char* stored;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.given << '"'; }

class DeviceNameTest : public testing::TestWithParam<NameCase> {};

// Each of the first three characters is lowered only if it is the C, O or M that belongs at its
// place. "XOM5" keeps its X but becomes "Xom5", and in "CAT" only the C matches. The name is
// stored although Init returns false.
TEST_P(DeviceNameTest, LowersEachLetterOfComByItself) {
  BareDriver driver;
  EXPECT_FALSE(driver.Init(GetParam().given));  // none of these names exists
  EXPECT_STREQ(driver.DeviceName, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Names, DeviceNameTest,
                         testing::Values(NameCase{"COM3", "com3"}, NameCase{"Com12", "com12"},
                                         NameCase{"cOM1", "com1"}, NameCase{"CoM", "com"},
                                         NameCase{"XOM5", "Xom5"}, NameCase{"CAT", "cAT"},
                                         NameCase{"CO", "co"}, NameCase{"ttyUSB0", "ttyUSB0"}));

TEST(KCanDriverTest, NameLengthBounds) {
  BareDriver driver;
  // 127 characters are the longest name that is kept; one more empties the stored name instead of
  // cutting it.
  const std::string longest(127, 'n');
  driver.Init(longest.c_str());
  EXPECT_EQ(std::string(driver.DeviceName), longest);

  const std::string too_long(128, 'n');
  EXPECT_FALSE(driver.Init(too_long.c_str()));
  EXPECT_STREQ(driver.DeviceName, "");

  // A name is stored first, so that the empty result below shows that Init cleared it.
  driver.Init("COM3");
  EXPECT_FALSE(driver.Init(""));
  EXPECT_STREQ(driver.DeviceName, "");
  driver.Init("COM3");
  EXPECT_FALSE(driver.Init(nullptr));
  EXPECT_STREQ(driver.DeviceName, "");
}

// True means only that the path exists, whatever its kind, not that a port was opened. An unknown
// path gives false but stays stored, unlike a name that is too long.
TEST(KCanDriverTest, NameTheFileSystemKnowsIsTrue) {
  BareDriver driver;
  EXPECT_TRUE(driver.Init("/dev/null"));  // a device
  EXPECT_TRUE(driver.Init("/tmp"));       // a folder
  EXPECT_STREQ(driver.DeviceName, "/tmp");
  EXPECT_FALSE(driver.Init("/dev/no-such-device-here"));
  EXPECT_STREQ(driver.DeviceName, "/dev/no-such-device-here");
}

TEST(LineClockTest, FollowsTheTimeOfDayModuloAMillionSeconds) {
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  // The seconds are cut to six digits and the milliseconds put back: 1,234,567,890,123 ms gives
  // 567,890 s and 123 ms, so 567,890,123.
  const std::int64_t expected = (wall / 1000 % 1'000'000) * 1000 + wall % 1000;
  // Read after the wall time, so it can fall below the expected value only by wrapping.
  const std::int32_t clock = line_clock_at(system_wait_clock().WallMs());
  EXPECT_GE(clock, 0);
  EXPECT_LT(clock, 1'000'000'000);
  std::int64_t difference = clock - expected;
  // Expected 999,999,999 and a reading of 4 differ by -999,999,995, which becomes 5.
  if (difference < 0) difference += 1'000'000'000;  // the clock wrapped in between
  EXPECT_LT(difference, 1000);
}

}  // namespace
