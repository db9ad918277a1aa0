// The serial port core on a scripted device: how it tells its owner of failing calls, and what
// its read buffer holds once the device went. What the serial port classes make of a failure
// (a printed line, a box) is tested with each class.
#include "platform/serial_port_core.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/serial_codes.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using Call = ScriptedSerialDevice::Call;

struct Report {
  int error;
  bool repeated;
  bool operator==(const Report&) const = default;
};

class SerialPortCoreTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(core.Open("ttyS0")); }

  std::vector<Report> reports;
  std::unique_ptr<ScriptedSerialDevice> owned = std::make_unique<ScriptedSerialDevice>();
  ScriptedSerialDevice* device = owned.get();
  SerialPortCore core{std::move(owned), [](std::uint32_t) {},
                      [this](int error, bool repeated) {
                        reports.push_back({error, repeated});
                      }};
  const std::uint8_t byte = 0x0d;
  int written = 0;
};

// Reading and the modem lines, failing with the same error in turn (as a reading thread's and
// another thread's calls may), make a run each: neither run's repeats hide the other's first
// failure.
TEST_F(SerialPortCoreTest, EachCallKeepsItsOwnRunOfFailures) {
  device->queue_input("q");
  device->fail(Call::QueuedInput, EBUSY);
  device->fail(Call::ModemStatus, EBUSY);
  std::uint32_t lines = 0;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(core.Read(), read_nothing_waiting);
    EXPECT_FALSE(core.ModemLines(lines));
  }
  EXPECT_EQ(reports,
            (std::vector<Report>{{EBUSY, false}, {EBUSY, false}, {EBUSY, true}, {EBUSY, true}}));

  // A call that works ends its run; the other's goes on.
  reports.clear();
  device->fail(Call::QueuedInput, 0);
  EXPECT_EQ(core.Read(), 'q');
  device->fail(Call::QueuedInput, EBUSY);
  device->queue_input("r");
  EXPECT_EQ(core.Read(), read_nothing_waiting);
  EXPECT_FALSE(core.ModemLines(lines));
  EXPECT_EQ(reports, (std::vector<Report>{{EBUSY, false}, {EBUSY, true}}));
}

// Settings, opening and closing are no loop's calls: each failure stands alone, and opening
// or closing ends every run under way.
TEST_F(SerialPortCoreTest, SettingsOpeningAndClosingNeverRepeatAndEndEveryRun) {
  device->fail(Call::Configure, EINVAL);
  EXPECT_FALSE(core.Configure(SerialSettings{}));
  EXPECT_FALSE(core.Configure(SerialSettings{}));
  device->fail(Call::Configure, 0);
  device->fail(Call::Write, ETIME);
  EXPECT_FALSE(core.Write(&byte, 1, written));
  device->fail(Call::Close, EINTR);
  SerialSettings settings;
  EXPECT_TRUE(core.Close(settings));
  device->fail(Call::Close, 0);
  device->fail(Call::Open, EACCES);
  EXPECT_FALSE(core.Open("ttyS0"));
  EXPECT_FALSE(core.Open("ttyS0"));
  device->fail(Call::Open, 0);
  ASSERT_TRUE(core.Open("ttyS0"));
  EXPECT_FALSE(core.Write(&byte, 1, written));
  EXPECT_EQ(reports, (std::vector<Report>{{EINVAL, false},
                                          {EINVAL, false},
                                          {ETIME, false},
                                          {EINTR, false},
                                          {EACCES, false},
                                          {EACCES, false},
                                          {ETIME, false}}));
}

// Bytes in the buffer are still handed out after the device went; the read that then finds it
// gone leaves the buffer empty, as a read that finds nothing does, whichever call meets it: the
// owner's put-back of the last byte handed out has nothing to give again.
TEST_F(SerialPortCoreTest, AReadThatFindsTheDeviceGoneLeavesTheBufferEmpty) {
  for (const Call meets_it : {Call::LineErrors, Call::QueuedInput, Call::Read}) {
    SCOPED_TRACE(static_cast<int>(meets_it));
    device->queue_input("abc");
    ASSERT_EQ(core.Read(), 'a');
    device->queue_input("de");  // still in the driver when the device goes
    device->fail(meets_it, EIO);
    EXPECT_EQ(core.Read(), 'b');
    EXPECT_EQ(core.Read(), 'c');
    EXPECT_EQ(core.Read(), read_nothing_waiting);
    EXPECT_FALSE(core.IsOpen());
    EXPECT_EQ(core.InCount, 0);
    EXPECT_EQ(core.InPos, 0);
    EXPECT_EQ(core.Read(), read_nothing_waiting);
    EXPECT_EQ(reports, (std::vector<Report>{{EIO, false}}));

    reports.clear();
    device->fail(meets_it, 0);
    SerialSettings settings;
    core.Close(settings);
    ASSERT_TRUE(core.Open("ttyS0"));
    while (core.Read() != read_nothing_waiting) {
    }
  }
}

}  // namespace
