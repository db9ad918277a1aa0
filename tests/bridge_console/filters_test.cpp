// The window's filter flags as the loop reads them, and the refused GERAETE_ID probes.

#include <gtest/gtest.h>

#include <string>

#include "bridge/bridge_loop.h"
#include "protocol/scan_table.h"
#include "tests/bridge_console/bridge_fixture.h"

namespace {

// Telegrams go straight to handle_telegram with the side left at dsSimulation, so answers come
// from the scan table and the line records no echo.
class FiltersTest : public BridgeTest, protected FilterFlags {
 protected:
  std::string Handle(const CsTelegram& request) {
    testing::internal::CaptureStdout();
    handle_telegram(request.data(), filters());
    return testing::internal::GetCapturedStdout();
  }
};

// A refused write is still shown, 0x00d8 being 216 and so 21.6, but ComfortSoft gets no answer at
// all, not even a failed acknowledgement.
TEST_F(FiltersTest, WriteRefusedWhileDataMayNotChange) {
  ScriptedSerialDevice& line = UseLine();
  not_change = true;
  const std::string printed = Handle(cs_write_telegram(0x180, 0x000c, 0x00d8));
  EXPECT_EQ(printed, "Elster 680.000c.00d8: AUSSENTEMP = 21.6\n");
  EXPECT_TRUE(line.written().empty());
  uint16_t value = 0;
  ASSERT_TRUE(simulate_read(0x180, 0x000c, value));
  EXPECT_EQ(value, 0x00d7) << "a refused write must not reach the table";
}

// Comparing rfind at position 0 with 0 tests how the output starts and leaves the later lines
// open. The hex flag stays set in the second half, so its line is missing only because of the dump
// flag.
TEST_F(FiltersTest, DumpLineTakesPrecedenceOverHexLine) {
  UseLine();
  cs_telegram = true;
  const CsTelegram read = cs_read_telegram(0x180, 0x000c);
  EXPECT_EQ(Handle(read).rfind("send CS: " + cs_hex(read) + "\n", 0), 0u);

  can_telegram = true;
  const std::string printed = Handle(read);
  EXPECT_EQ(printed.rfind("send:      680 00 [7] 31 00 fa 00 0c 00 00     1......\n", 0), 0u)
      << printed;
  EXPECT_EQ(printed.find("send CS:"), std::string::npos);
}

// Unlike the two request lines, the two answer lines appear together, dump first. Turning off
// use_elster_table removes the Elster line.
TEST_F(FiltersTest, AnswerLinesFollowTheirFlags) {
  UseLine();
  recv_cs = true;
  recv_telegram = true;
  use_elster_table = false;
  const std::string printed = Handle(cs_read_telegram(0x180, 0x000c));
  EXPECT_EQ(printed,
            "recv:      180 00 [7] d2 00 fa 00 0c 00 d7     .......\n"
            "recv CS: 03000d0200fa000c00d701ef\n");
}

TEST_F(FiltersTest, TwoFailedDeviceIdReadsBlockTheBucket) {
  ScriptedSerialDevice& line = UseLine();
  const CsTelegram probe = cs_read_telegram(0x180, 0x000b);
  int bucket = -1;
  ASSERT_TRUE(cs_is_device_id_read(probe.data(), bucket));
  EXPECT_EQ(bucket, can_id_hash(0x180));
  // Only a read of index 0x000b counts as a probe: neither another index nor a write to 0x000b
  // does.
  EXPECT_FALSE(cs_is_device_id_read(cs_read_telegram(0x180, 0x000c).data(), bucket));
  EXPECT_FALSE(cs_is_device_id_read(cs_write_telegram(0x180, 0x000b, 1).data(), bucket));

  // Sets the counter directly to pin the limit: one failure still lets the probe through, two
  // block it.
  device_id_failures[can_id_hash(0x180)] = 1;
  EXPECT_FALSE(device_probe_blocked(probe.data()));
  device_id_failures[can_id_hash(0x180)] = 2;
  EXPECT_TRUE(device_probe_blocked(probe.data()));
  EXPECT_FALSE(device_probe_blocked(cs_read_telegram(0x301, 0x000b).data()))
      << "another controller's bucket is not blocked";

  // The bucket still stands at 2 here, so this probe is refused.
  Handle(probe);
  EXPECT_EQ(line.written(), bytes_of(cs_ack_telegram(false)))
      << "a blocked probe is refused without asking the table";
}

}  // namespace
