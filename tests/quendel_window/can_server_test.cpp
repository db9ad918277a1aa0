// Quendel's window on the "CAN-Server" side: each request goes to a CAN server on
// 127.0.0.1:5524, in the text or the binary protocol; the timeout field shows the value used.

#include <optional>

#include "comm/ktcp_client.h"
#include "platform/thread_id.h"
#include "tests/quendel_window/quendel_window_fixture.h"
#include "tests/support/can_server_port.h"
#include "tests/support/case_printing.h"
#include "tests/support/loopback_server.h"
#include "tests/support/thread_wakeups.h"

namespace {

using case_printing::PrintTo;

class CanServerSideTest : public QuendelWindowTest {
 protected:
  void SetUp() override {
    QuendelWindowTest::SetUp();
    ASSERT_TRUE(claim_.held());
    Pick(form_->cbDevice, dsCanServer);
    Type(form_->edRaspi, "127.0.0.1");
  }

  void Serve(std::vector<LoopbackServer::Step> script) {
    server_.emplace(std::move(script), false, CanServerPortClaim::port);
  }

  CanServerPortClaim claim_;
  std::optional<LoopbackServer> server_;
};

const CsTelegram read_request = cs_read_telegram(0x180, 0x000c);
const CsTelegram read_answer = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);

TEST_F(CanServerSideTest, ChoosingTheSideShowsItsSettings) {
  EXPECT_EQ(device_side, dsCanServer);
  EXPECT_TRUE(form_->edRaspi->Visible());
  EXPECT_TRUE(form_->cbxBinaryProtocol->Visible());
  EXPECT_FALSE(form_->cbSecondCom->Visible());
  EXPECT_EQ(form_->pcMain->PageCount(), 4);
  EXPECT_FALSE(form_->pcMain->isTabVisible(form_->pcMain->indexOf(form_->tsScan)));
  EXPECT_EQ(form_->lbExplanation->Caption(),
            "CAN-Server <= TCP/IP => Quendel <= COMx => com2com <= COMx => Com'Soft");
}

TEST_F(CanServerSideTest, TextProtocolRequestsGoThroughTheServer) {
  Serve({LoopbackServer::Step().Send(cs_hex(read_answer) + "\n")});
  form_->pcMain->SetActivePage(form_->tsExtras);
  Type(form_->edVersion, "18951");
  const std::string printed = Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort, false));
    EXPECT_EQ(comfortsoft_without_echo_.exchange(read_request), read_answer);
  });
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0], cs_hex(read_request) + "\n\n");
  EXPECT_NE(printed.find("Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"), std::string::npos)
      << printed;
}

TEST_F(CanServerSideTest, BinaryProtocolSendsRawTelegrams) {
  Serve({LoopbackServer::Step()
             .Read(LoopbackServer::Request::telegram)
             .Send(std::string(read_answer.begin(), read_answer.end()))});
  Click(form_->cbxBinaryProtocol);
  form_->pcMain->SetActivePage(form_->tsExtras);
  Type(form_->edVersion, "18951");
  Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort, false));
    EXPECT_EQ(comfortsoft_without_echo_.exchange(read_request), read_answer);
  });
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0], std::string(read_request.begin(), read_request.end()));
}

TEST_F(CanServerSideTest, TwoFailedDeviceIdReadsBlockTheThird) {
  const std::string failed = cs_hex(cs_ack_telegram(false)) + "\n";
  Serve({LoopbackServer::Step().Send(failed), LoopbackServer::Step().Send(failed),
         LoopbackServer::Step().Send(failed)});
  form_->pcMain->SetActivePage(form_->tsExtras);
  Type(form_->edVersion, "18951");
  const CsTelegram probe = cs_read_telegram(0x180, 0x000b);
  Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort, false));
    for (int time = 0; time < 3; ++time) {
      EXPECT_EQ(comfortsoft_without_echo_.exchange(probe), cs_ack_telegram(false));
    }
  });
  EXPECT_EQ(server_->requests().size(), 2u) << "the third probe must not reach the server";
  EXPECT_EQ(device_id_failures[can_id_hash(0x180)], 2);
}

// Idle, the loop waits inside the window's message processing: over 200 ms of silence the
// window thread wakes for the port monitor's 10 ms timer, about 20 times (a pass every
// millisecond would wake some 200 times). A telegram is answered, and a click on Stopp from
// the session (no timer of the test runs meanwhile) ends the run.
TEST_F(CanServerSideTest, IdleLoopSleepsAndWakesForATelegramAndForStopp) {
  Serve({LoopbackServer::Step().Send(cs_hex(read_answer) + "\n")});
  form_->pcMain->SetActivePage(form_->tsExtras);
  Type(form_->edVersion, "18951");
  const std::uint32_t window_thread = current_thread_id();
  long idle_wakeups = -1;
  std::atomic<bool> done{false};
  std::thread session([&] {
    if (WaitUntilServing(builtin_kennwort, false)) {
      const long before = voluntary_switches_of_thread(window_thread);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      idle_wakeups = voluntary_switches_of_thread(window_thread) - before;
      EXPECT_EQ(comfortsoft_without_echo_.exchange(read_request), read_answer);
    }
    OnGui([&] {
      if (form_->btnStart->Caption() == "Stopp") Click(form_->btnStart);
    });
    done = true;
  });
  testing::internal::CaptureStdout();
  Click(form_->btnStart);
  const std::string printed = testing::internal::GetCapturedStdout();
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  session.join();
  EXPECT_GE(idle_wakeups, 0) << "the bridge did not serve";
  EXPECT_LE(idle_wakeups, 50);
  EXPECT_EQ(form_->btnStart->Caption(), "Start");
  EXPECT_TRUE(printed.ends_with("== stop\n")) << printed;
}

// The server here answers every probe with a device code. After a run with its address, an
// address too long for the link is typed: the Start fails as with a name that does not
// resolve, and neither reaches this server nor shows its device code.
TEST_F(CanServerSideTest, AddressTooLongForTheLinkReachesNoServer) {
  if (!enter_private_network()) {
    GTEST_SKIP() << "no network namespace of its own can be made here, so a test server on "
                    "port 5524 could meet connections that are not the test's";
  }
  server_.emplace(std::vector<LoopbackServer::Step>{LoopbackServer::Step().Send(
                      cs_hex(cs_read_answer_telegram(0x601, 0x000b, 0x1234)) + "\n")},
                  true, CanServerPortClaim::port);
  const std::string first = Run([&] { EXPECT_TRUE(WaitUntilServing(0x1234, false)); });
  EXPECT_NE(first.find("Kennwort: 4660  Version: 18-52\n"), std::string::npos) << first;
  ASSERT_TRUE(server_->WaitForServed(1, std::chrono::seconds(5)));
  const std::size_t served = server_->requests().size();

  Type(form_->edRaspi, std::string(300, 'h'));
  const std::string second = Run([] {});
  EXPECT_NE(second.find("socket error (connect) 10049: EADDRNOTAVAIL\nconnect error 0x2741\n"),
            std::string::npos)
      << second;
  EXPECT_EQ(second.find("Kennwort:"), std::string::npos) << second;
  EXPECT_TRUE(second.ends_with("ungueltiges Kennwort\n")) << second;
  EXPECT_EQ(form_->btnStart->Caption(), "Start");
  EXPECT_EQ(server_->requests().size(), served);
}

struct TimeoutCase {
  const char* name;
  const char* typed;
  const char* used;
};

class CanServerTimeoutTest : public CanServerSideTest,
                             public testing::WithParamInterface<TimeoutCase> {};

// The server is down: no probe row gives a device code, so the Start is abandoned; the
// timeout field has been rewritten with the value used on the way.
TEST_P(CanServerTimeoutTest, FieldShowsTheValueUsedAndADownServerAbandonsTheStart) {
  RefusingPort down(CanServerPortClaim::port);
  ASSERT_TRUE(down.bound());
  form_->pcMain->SetActivePage(form_->tsExtras);
  Type(form_->edTimeout, GetParam().typed);
  testing::internal::CaptureStdout();
  Click(form_->btnStart);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(form_->edTimeout->Text(), GetParam().used);
  EXPECT_EQ(can_server_link.ReceiveTimeout, std::stoi(GetParam().used));
  EXPECT_TRUE(printed.ends_with("ungueltiges Kennwort\n")) << printed;
  EXPECT_EQ(form_->btnStart->Caption(), "Start");
  EXPECT_TRUE(form_->cbComm->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Typed, CanServerTimeoutTest,
                         testing::Values(TimeoutCase{"BetweenBlanks", "  750  ", "750"},
                                         TimeoutCase{"WithLetters", "750ms", "500"},
                                         TimeoutCase{"BelowTheLeast", "5", "10"},
                                         TimeoutCase{"AboveTheMost", "5000", "2000"}),
                         [](const testing::TestParamInfo<TimeoutCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
