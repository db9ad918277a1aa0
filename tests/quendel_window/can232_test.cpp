// Quendel's window on the "can232/USBtin" side: requests go as CAN frames through an SLCAN
// adapter on the second port: busmimic over a socat pair, or an adapter stand-in that
// acknowledges each frame with "z". The adapter driver's monitor shows the traffic.

#include <unistd.h>

#include <memory>

#include "comm/kcan_comm_driver.h"
#include "tests/quendel_window/quendel_window_fixture.h"
#include "tests/support/busmimic_process.h"
#include "tests/support/child_process.h"
#include "tests/support/null_modem.h"
#include "tests/support/screen_lines.h"
#include "tests/support/slcan_adapter_standin.h"
#include "units/console_wnd.h"

namespace {

const CsTelegram read_request = cs_read_telegram(0x180, 0x000c);
const CsTelegram read_answer = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);

class Can232SideTest : public QuendelWindowTest {
 protected:
  void SetUp() override {
    QuendelWindowTest::SetUp();
    Pick(form_->cbDevice, dsCan232);
    Pick(form_->cbSecondCom, 5);  // COM6
    form_->pcMain->SetActivePage(form_->tsExtras);
  }
};

TEST_F(Can232SideTest, ChoosingTheSideNamesTheAdapterPort) {
  EXPECT_EQ(device_side, dsCan232);
  EXPECT_EQ(form_->lbSecondCom->Caption(), "can232");
  EXPECT_EQ(form_->cbSecondCom->Text(), "COM6");
  EXPECT_FALSE(form_->cbxBinaryProtocol->Visible());
}

TEST_F(Can232SideTest, BusmimicAnswersTheDeviceCodeAndReadsOverTheBus) {
  NullModem bus;
  ASSERT_TRUE(bus.ready()) << bus.error();
  BusmimicProcess busmimic("COM7", bus.end_a());
  ASSERT_TRUE(busmimic.wait_ready()) << busmimic.output();
  ScopedEnv com6("COM6", bus.end_b().c_str());

  const std::string printed = Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort, false));
    EXPECT_EQ(comfortsoft_without_echo_.exchange(read_request), read_answer);
  });
  EXPECT_NE(printed.find("Kennwort: 18951  Version: 74-07\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"), std::string::npos)
      << printed;
  EXPECT_EQ(can_elster, nullptr) << "the adapter client goes with the run";
}

TEST_F(Can232SideTest, AdapterThatAcknowledgesEachFrame) {
  PtyPair adapter_line;
  ASSERT_TRUE(adapter_line.ok());
  ScopedEnv com6("COM6", adapter_line.slave_path().c_str());
  SlcanAdapterStandin adapter(adapter_line);
  Type(form_->edVersion, "18951");
  std::string monitor;
  const std::string printed = Run([&] {
    // The adapter's set-up, then the request frame, acknowledged and answered.
    ASSERT_TRUE(
        eventually([&] { return adapter.read_line(200) == "O\r"; }, std::chrono::seconds(10)));
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort, false));
    ASSERT_TRUE(comfortsoft_without_echo_.send(read_request));
    EXPECT_EQ(adapter.read_line(2000), "t68073100FA000C0000\r");
    adapter.reply("z\rt1807D200FA000C00D7\r");
    EXPECT_EQ(comfortsoft_without_echo_.read_answer(2000), read_answer);
    OnGui([&] {
      auto* driver = dynamic_cast<KCanCommDriver*>(can_elster->Driver());
      ASSERT_NE(driver, nullptr);
      driver->CommMonitor();
      for (const std::string& line : screen_lines(*driver->Monitor.Window()))
        monitor += line + "\n";
    });
  });
  // The adapter driver's monitor window shows what went over its line both ways: bytes sent
  // after a blank, bytes received after a dot.
  EXPECT_NE(monitor.find(" O <13> t 6 8 0 7 3 1 0 0 F A 0 0 0 C 0 0 0 0 <13>"), std::string::npos)
      << monitor;
  EXPECT_NE(monitor.find("z.<13>.t.1.8.0.7.D.2.0.0.F.A.0.0.0.C.0.0.D.7.<13>"), std::string::npos)
      << monitor;
  EXPECT_NE(printed.find("Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"), std::string::npos)
      << printed;
}

}  // namespace
