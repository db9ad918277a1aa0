// Quendel's window on the "NULL-Modem" side: bytes pass both ways between ComfortSoft and the
// optical interface on a second port, 12-byte blocks are shown as the filters say, breaks
// are passed on.

#include <memory>

#include "bridge/device_side.h"
#include "tests/quendel_window/quendel_window_fixture.h"
#include "tests/support/borrowed_serial_device.h"

namespace {

class NullModemSideTest : public QuendelWindowTest {
 protected:
  void SetUp() override {
    QuendelWindowTest::SetUp();
    ASSERT_TRUE(optical_line_.ok());
    Pick(form_->cbDevice, dsNullModem);
  }

  PtyPair optical_line_;
  ScopedEnv com5_{"COM5", optical_line_.slave_path().c_str()};
};

TEST_F(NullModemSideTest, ChoosingTheSideShowsTheSecondPort) {
  EXPECT_EQ(device_side, dsNullModem);
  EXPECT_TRUE(form_->cbSecondCom->Visible());
  EXPECT_EQ(form_->lbSecondCom->Caption(), "2. Schnittstelle");
  EXPECT_EQ(form_->cbSecondCom->Text(), "COM5");
  EXPECT_FALSE(form_->edRaspi->Visible());
  EXPECT_EQ(form_->lbExplanation->Caption(),
            "opt. interface <= COMx => Quendel <= COMx => com2com <= COMx => Com'Soft");
}

TEST_F(NullModemSideTest, TelegramsPassBothWaysAndBlocksArePrintedAsTheFiltersSay) {
  form_->pcMain->SetActivePage(form_->tsFilter);
  Click(form_->cbxCanTelegram);
  Click(form_->cbxCS_Telegram);
  Click(form_->cbxRecvTelegram);
  Click(form_->cbxRecvCS);
  const CsTelegram request = cs_read_telegram(0x180, 0x000c);
  const CsTelegram answer = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
  const std::string printed = Run([&] {
    // One request only: copies sent before the run began would all be passed on together.
    ASSERT_TRUE(WaitUntilRunning());
    ASSERT_TRUE(comfortsoft_line_.write(bytes_of(request)));
    EXPECT_EQ(optical_line_.read_exactly(12, 5000), bytes_of(request));
    ASSERT_TRUE(optical_line_.write(bytes_of(answer)));
    EXPECT_EQ(comfortsoft_line_.read_until_quiet(100, 2000), bytes_of(answer));
  });
  EXPECT_NE(printed.find("send:      680 00 [7] 31 00 fa 00 0c 00 00     1......\n"
                         "send CS: " +
                         cs_hex(request) + "\n"),
            std::string::npos)
      << printed;
  EXPECT_TRUE(
      printed.ends_with("Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"
                        "recv:      180 00 [7] d2 00 fa 00 0c 00 d7     .......\n"
                        "recv CS: " +
                        cs_hex(answer) +
                        "\n"
                        "== stop\n"))
      << printed;
  EXPECT_EQ(second_port, nullptr) << "the second port goes with the run";
}

// ComfortSoft writes and the optical interface reads nothing, so the bridge comes to wait in
// a write to the optical port; then both ports go away. The optical port shows one box from
// that write, though more bytes wait to be passed on, ComfortSoft's port one from its read,
// and the run ends by itself.
TEST_F(NullModemSideTest, BothPortsGoingAwayUnderAWaitingWriteShowOneBoxEach) {
  const std::string printed = Run([&] {
    std::vector<std::uint8_t> forwarded;
    for (int attempt = 0; attempt < 100 && forwarded.empty(); ++attempt) {
      ASSERT_TRUE(comfortsoft_line_.write(std::string(1, '\x0D')));
      forwarded = optical_line_.read_until_quiet(100, 500);
    }
    ASSERT_FALSE(forwarded.empty()) << "the run did not begin";
    EXPECT_FALSE(comfortsoft_line_.write(std::string(1 << 20, '\x01'), 3000))
        << "the bridge took every byte: it never waited in a write";
    optical_line_.hang_up();
    comfortsoft_line_.hang_up();
    EXPECT_TRUE(WaitUntilRunEnded());
  });
  EXPECT_TRUE(printed.ends_with("== stop\n")) << printed;
  std::vector<std::string> texts;
  for (const auto& box : dialog_seam::ShownBoxes()) texts.push_back(box.text);
  EXPECT_EQ(texts, std::vector<std::string>(2, "Input/output error"));
}

TEST_F(NullModemSideTest, BreaksArePassedOn) {
  ScriptedSerialDevice comfortsoft;
  ScriptedSerialDevice optical;
  // Readable for their input, as real ports are: the loop waits on them.
  comfortsoft.give_input_fd();
  optical.give_input_fd();
  delete cs_port;
  cs_port = new TComm(nullptr, std::make_unique<BorrowedSerialDevice>(comfortsoft));
  second_port = new TComm(nullptr, std::make_unique<BorrowedSerialDevice>(optical));
  Run([&] {
    ASSERT_TRUE(eventually([&] { return optical.is_open() && comfortsoft.is_open(); }));
    EXPECT_TRUE(eventually([&] { return !optical.dtr() && optical.rts(); }))
        << "the optical interface gets DTR off and RTS on";
    comfortsoft.inject_line_errors(CE_BREAK);
    // A break from ComfortSoft goes out on both lines (on and off each).
    EXPECT_TRUE(eventually([&] { return optical.breaks().size() == 2; }));
    EXPECT_TRUE(eventually([&] { return comfortsoft.breaks().size() == 2; }));
    optical.inject_line_errors(CE_BREAK);
    // A break from the optical interface goes to ComfortSoft only.
    EXPECT_TRUE(eventually([&] { return comfortsoft.breaks().size() == 4; }));
    EXPECT_EQ(optical.breaks().size(), 2u);
  });
  // The ports borrow this test's devices: they go before the devices do.
  destroy_bridge_objects();
}

}  // namespace
