// The serial port core on a scripted device: how it tells its owner of failing calls (a late
// write, a device gone), and what its read buffer holds once the device went. What the serial
// port classes make of a failure (a printed line, a box) is tested with each class.
#include "platform/serial_port_core.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/serial_codes.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using Call = ScriptedSerialDevice::Call;

struct Report {
  int error;
  bool repeated;
  bool operator==(const Report&) const = default;
  friend void PrintTo(const Report& report, std::ostream* out) {
    *out << "{" << report.error << (report.repeated ? ", repeated}" : "}");
  }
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

// A write given a report of its own for a write the device did not take in time (ETIME)
// sends that one there alone; every other failure is reported as every call's is, and a device
// gone closes the port as it would without that report.
TEST_F(SerialPortCoreTest, OnlyALateWriteGoesToTheLateWritesReport) {
  const struct {
    int error;
    std::vector<int> late;
    std::vector<Report> reported;
    bool open_after;
  } cases[] = {
      {ETIME, {ETIME}, {}, true},
      {EIO, {}, {{EIO, false}}, false},
      {ENODEV, {}, {{ENODEV, false}}, false},
      {EPROTO, {}, {{EPROTO, false}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<int> late;
    device->fail(Call::Write, c.error);
    EXPECT_FALSE(core.Write(&byte, 1, written, [&late](int error) { late.push_back(error); }));
    EXPECT_EQ(late, c.late);
    EXPECT_EQ(reports, c.reported);
    EXPECT_EQ(core.IsOpen(), c.open_after);

    reports.clear();
    device->fail(Call::Write, 0);
    SerialSettings settings;
    core.Close(settings);
    ASSERT_TRUE(core.Open("ttyS0"));
  }
}

// A close that fails because the device is gone tells nothing new where a call already found
// it gone; on a device that no call found gone yet, the close is what reports it.
TEST_F(SerialPortCoreTest, AGoneDeviceIsReportedOnceAlsoWhenItsCloseFails) {
  SerialSettings settings;
  device->fail(Call::Write, EIO);
  EXPECT_FALSE(core.Write(&byte, 1, written));
  device->fail(Call::Close, EIO);
  EXPECT_TRUE(core.Close(settings));
  EXPECT_EQ(reports, (std::vector<Report>{{EIO, false}}));

  reports.clear();
  device->fail(Call::Write, 0);
  device->fail(Call::Close, 0);
  ASSERT_TRUE(core.Open("ttyS0"));
  device->fail(Call::Close, ENXIO);
  EXPECT_TRUE(core.Close(settings));
  EXPECT_EQ(reports, (std::vector<Report>{{ENXIO, false}}));
}

}  // namespace
