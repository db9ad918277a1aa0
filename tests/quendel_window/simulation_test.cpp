// Quendel's window on the "Simulation" side: Start answers ComfortSoft on COM4 from the scan
// table, the filters and the scan-table buttons act during the run, Stopp ends it.

#include <sys/stat.h>

#include <filesystem>

#include "tests/quendel_window/quendel_window_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

// The result starts with the marker itself. A missing marker gives an empty string, so the
// caller's comparison fails, where substr would throw on npos.
std::string text_after(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  return at == std::string::npos ? std::string() : text.substr(at);
}

// The log's "send:"/"recv:" form of a telegram: the 12 bytes as " %2.2x".
std::string byte_line(const char* head, const CsTelegram& telegram) {
  std::string line = head;
  // Room for a blank, two hex digits and the terminating zero: 0x0c becomes " 0c".
  char byte[4];
  for (std::uint8_t value : telegram) {
    std::snprintf(byte, sizeof byte, " %2.2x", value);
    line += byte;
  }
  return line + "\n";
}

using SimulationTest = QuendelWindowTest;

TEST_F(SimulationTest, FirstStartAnswersComfortSoftOnCom4FromTheBuiltInTable) {
  EXPECT_EQ(form_->cbDevice->Text(), "Simulation");
  EXPECT_EQ(form_->cbComm->Text(), "COM4");
  const std::vector<std::uint8_t> stray = {0x01, 0x0E, 0xFF, 0x00};
  const std::string printed = Run([&] {
    // A failed ASSERT leaves only this lambda. The session then counts as over, Run clicks Stopp,
    // and the checks after Run are still made.
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort));
    // The session runs on a thread of its own, so it looks at widgets only through OnGui.
    OnGui([&] { EXPECT_EQ(form_->btnStart->Caption(), "Stopp"); });
    EXPECT_EQ(comfortsoft_.exchange(cs_read_telegram(0x180, 0x000c)),
              cs_read_answer_telegram(0x180, 0x000c, 0x00d7));
    EXPECT_EQ(comfortsoft_.exchange(cs_read_telegram(0x180, 0x0001)),
              cs_read_answer_telegram(0x180, 0x0001, 0x8000));

    // "WP Daten können nicht verändert werden" is ticked: a write gets its echo only.
    const CsTelegram write = cs_write_telegram(0x180, 0x000c, 0x00d8);
    // Sent and read by hand, since the whole reply must equal the echo: an acknowledgement after
    // it would make the bytes differ.
    ASSERT_TRUE(comfortsoft_.send(write));
    EXPECT_EQ(comfortsoft_line_.read_until_quiet(300, 2000), bytes_of(write));
    EXPECT_EQ(comfortsoft_.exchange(cs_read_telegram(0x180, 0x000c)),
              cs_read_answer_telegram(0x180, 0x000c, 0x00d7));

    // The click takes the tick away while the run goes on. The same write as before is then
    // acknowledged, and the next read gives 0x00d8 in place of 0x00d7.
    OnGui([&] {
      form_->pcMain->SetActivePage(form_->tsFilter);
      Click(form_->cbxNotChange);
    });
    EXPECT_EQ(comfortsoft_.exchange(write), cs_ack_telegram(true));
    EXPECT_EQ(comfortsoft_.exchange(cs_read_telegram(0x180, 0x000c)),
              cs_read_answer_telegram(0x180, 0x000c, 0x00d8));

    // Bytes that begin no telegram come back and get nothing else.
    ASSERT_TRUE(comfortsoft_.send_bytes(stray));
    EXPECT_EQ(comfortsoft_line_.read_until_quiet(300, 2000), stray);
    EXPECT_TRUE(comfortsoft_.echo_ok());
  });
  EXPECT_EQ(form_->btnStart->Caption(), "Start");
  // 18951 is 0x4a07, and the version shows its two bytes in decimal: 0x4a is 74, 0x07 is 07.
  EXPECT_NE(printed.find("Kennwort: 18951  Version: 74-07\n"), std::string::npos) << printed;
  // The cut drops what was printed before the first value read. The values are tenths: 0x00d7 is
  // 215, shown as 21.5. The refused write appears under 680 with no "send:" line; the permitted
  // one has a "send:" line and "(sent ok)". The stray bytes leave no line at all.
  EXPECT_EQ(text_after(printed, "Elster 180.000c.00d7"),
            "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"
            "Elster 180.0001.8000: FEHLERMELDUNG = not available\n"
            "Elster 680.000c.00d8: AUSSENTEMP = 21.6\n"
            "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"
            "send:      680 00 [7] 30 00 fa 00 0c 00 d8     0......\n"
            "Elster (sent ok) 180.000c.00d8: AUSSENTEMP = 21.6\n"
            "Elster 180.000c.00d8: AUSSENTEMP = 21.6\n"
            "== stop\n");
}

// ComfortSoft's port goes away under a run, as an unplugged adapter does: the run ends by
// itself with "== stop" after one error box, the window is idle and usable, and Start serves
// the port once it is back.
TEST_F(SimulationTest, RunEndsWhenComfortSoftsPortGoesAway) {
  const std::string printed = Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort));
    comfortsoft_line_.hang_up();
    // Waiting here keeps the session open until the run has ended without help. Run's queued call
    // then finds the caption "Start" and does not click, so it cannot begin another run.
    EXPECT_TRUE(WaitUntilRunEnded());
  });
  // The cut begins at the first "== stop", so equality also shows that the line came once and that
  // nothing was printed after it.
  EXPECT_EQ(text_after(printed, "== stop"), "== stop\n") << printed;
  EXPECT_EQ(dialog_seam::ShownBoxes().size(), 1u);
  EXPECT_TRUE(form_->cbComm->Enabled());
  EXPECT_FALSE(cs_port->COM_INITIALISIERT());

  PtyPair back;
  ASSERT_TRUE(back.ok());
  ScopedEnv com4("COM4", back.slave_path().c_str());
  ComfortSoftStandin comfortsoft(back, true);
  // The index counts from zero: Home and three presses of Down reach the fourth entry.
  Pick(form_->cbComm, 3);
  const std::string again = Run([&] {
    ASSERT_TRUE(ServedOn(back, comfortsoft, builtin_kennwort));
    EXPECT_EQ(comfortsoft.exchange(cs_read_telegram(0x180, 0x000c)),
              cs_read_answer_telegram(0x180, 0x000c, 0x00d7));
  });
  EXPECT_NE(again.find("Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"), std::string::npos) << again;
}

// ComfortSoft writes and reads nothing, so the bridge comes to wait in an echo of its bytes;
// then the port goes away. That write is the first call to meet the device that is gone, and
// its box is the only one of the run, though more bytes wait to be echoed.
TEST_F(SimulationTest, PortThatGoesAwayUnderAWaitingEchoShowsOneBox) {
  const std::string printed = Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort));
    // Nobody reads the echoes, so the line back to ComfortSoft fills up, the bridge stops taking
    // bytes, and this write of 1 MiB cannot finish. If it did finish, the hang-up below would not
    // meet a waiting echo.
    EXPECT_FALSE(comfortsoft_line_.write(std::string(1 << 20, '\x01'), 3000))
        << "the bridge took every byte: it never waited in an echo";
    comfortsoft_line_.hang_up();
    EXPECT_TRUE(WaitUntilRunEnded());
  });
  EXPECT_TRUE(printed.ends_with("== stop\n")) << printed;
  std::vector<std::string> texts;
  for (const auto& box : dialog_seam::ShownBoxes()) texts.push_back(box.text);
  // Comparing the whole list checks the number of boxes along with the text, which is the system's
  // wording for EIO.
  EXPECT_EQ(texts, std::vector<std::string>{"Input/output error"});
}

// A scan-table file whose name holds a backslash, picked in the file dialog,
// loads from the field as it was picked.
TEST_F(SimulationTest, TableWhoseNameHoldsABackslashLoads) {
  TempDir folder;
  // The C++ literal holds one backslash. On a POSIX system that is an ordinary character of a file
  // name, so this makes one file and no subfolder.
  const std::string path = folder.Write("pump\\table.inc",
                                        "static scan_data scan_data_table[] =\n"
                                        "{\n"
                                        "  { 0x180, 0x000c, 0x0064},\n"
                                        "  { 0x601, 0x000b, 0x0102}\n"
                                        "};\n");
  form_->pcMain->SetActivePage(form_->tsScan);
  dialog_seam::AnswerFileDialogs([&](const TOpenDialog&) { return path; });
  // This button only puts the picked path into the field. The table is read by btnLoad, whose
  // output alone is captured below.
  Click(form_->btnLoadScan);
  EXPECT_EQ(form_->edScanFile->Text(), path);
  testing::internal::CaptureStdout();
  Click(form_->btnLoad);
  // The Kennwort comes from the row 0x601/0x000b: 0x0102 is 258, and its bytes give version 1-02.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Tabelle \"" + path + "\" geladen\nKennwort: 258  Version: 1-02\n");
  EXPECT_EQ(kennwort, 0x0102);
  std::uint16_t value = 0;
  EXPECT_TRUE(simulate_read(0x180, 0x000c, value));
  EXPECT_EQ(value, 0x0064);
}

// A named pipe as the log file is refused as a file that cannot be opened, and
// the run serves ComfortSoft without a log: no log line waits for a reader of
// the pipe.
TEST_F(SimulationTest, NamedPipeAsLogFileIsRefusedAndTheRunServes) {
  TempDir folder;
  const std::string fifo = folder.File("cs_log.fifo");
  // Opening a pipe for writing normally blocks until someone reads it, and nobody reads this one.
  // A bridge that opened it that way would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  form_->pcMain->SetActivePage(form_->tsFilter);
  Type(form_->edLog, fifo);
  Click(form_->cbxLog);
  const std::string printed = Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort));
    for (int telegram = 0; telegram < 3; ++telegram) {
      EXPECT_EQ(comfortsoft_.exchange(cs_read_telegram(0x180, 0x000c)),
                cs_read_answer_telegram(0x180, 0x000c, 0x00d7));
    }
    OnGui([&] { EXPECT_EQ(log_file, nullptr); });
  });
  // The box was ticked before Run began to capture, so the message found here comes from an
  // attempt to open the log during the run.
  EXPECT_NE(printed.find("Log-File \"" + fifo + "\" konnte nicht geoeffnet werden.\n"),
            std::string::npos)
      << printed;
  EXPECT_TRUE(printed.ends_with("Elster 180.000c.00d7: AUSSENTEMP = 21.5\n== stop\n")) << printed;
}

TEST_F(SimulationTest, TypedVersionAnswersTheIdentification) {
  form_->pcMain->SetActivePage(form_->tsExtras);
  // The field takes the number in decimal: 4660 is 0x1234, whose bytes 0x12 and 0x34 print as
  // version 18-52.
  Type(form_->edVersion, "4660");
  const std::string printed = Run([&] { EXPECT_TRUE(WaitUntilServing(0x1234)); });
  EXPECT_NE(printed.find("Kennwort: 4660  Version: 18-52\n"), std::string::npos) << printed;
}

TEST_F(SimulationTest, TableLoadedDuringTheRunAnswersFromThenOn) {
  TempDir folder;
  std::vector<scan_data> rows = {{0x180, 0x000c, 0x0064}, {0x601, 0x000b, 0x0102}};
  std::vector<scan_data> builtin = CurrentRows();
  // save_scan_table writes the table in use, so the small one is put in place just for the save.
  // The built-in rows, copied beforehand, then go back so that the run starts with the built-in
  // Kennwort.
  UseRows(rows);
  const std::string path = folder.File("small.inc");
  ASSERT_TRUE(save_scan_table(path.c_str()));
  UseRows(builtin);

  const std::string printed = Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort));
    OnGui([&] {
      form_->pcMain->SetActivePage(form_->tsScan);
      Type(form_->edScanFile, path);
      Click(form_->btnLoad);
    });
    // The new Kennwort in the answer shows that the loaded table has taken over, so the read after
    // it must give 0x0064.
    EXPECT_TRUE(WaitUntilServing(0x0102));
    EXPECT_EQ(comfortsoft_.exchange(cs_read_telegram(0x180, 0x000c)),
              cs_read_answer_telegram(0x180, 0x000c, 0x0064));
  });
  EXPECT_NE(printed.find("Tabelle \"" + path + "\" geladen\nKennwort: 258  Version: 1-02\n"),
            std::string::npos)
      << printed;
}

TEST_F(SimulationTest, TwoSavesTakeTheNextFreeNamesBesideTheProgram) {
  const std::string folder = program_folder();
  std::vector<std::string> expected;
  // Files left from earlier saves are stepped over: if only scan_data_1.inc exists, the two names
  // expected are those with 2 and 3. This must be worked out before the first click, which takes
  // one of the names.
  for (int number = 1; expected.size() < 2; ++number) {
    const std::string name = folder + "scan_data_" + std::to_string(number) + ".inc";
    if (!std::filesystem::exists(name)) expected.push_back(name);
  }
  form_->pcMain->SetActivePage(form_->tsScan);
  testing::internal::CaptureStdout();
  Click(form_->btnSave);
  Click(form_->btnSave);
  const std::string printed = testing::internal::GetCapturedStdout();
  const bool both_there =
      std::filesystem::exists(expected[0]) && std::filesystem::exists(expected[1]);
  const std::string first = file_contents(expected[0]);
  // Existence and contents are noted first, because the files are removed before the checks.
  // Removing a file that is not there does no harm, so this also works after a failed save.
  for (const std::string& name : expected) std::filesystem::remove(name);

  EXPECT_EQ(printed, "Tabelle in \"" + expected[0] + "\" gespeichert\nTabelle in \"" + expected[1] +
                         "\" gespeichert\n");
  EXPECT_TRUE(both_there);
  EXPECT_NE(first.find("{ 0x180, 0x000c, 0x00d7}"), std::string::npos) << first.substr(0, 400);
}

TEST_F(SimulationTest, ClosingIsRefusedDuringARunAndAllowedAfterIt) {
  Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort));
    OnGui([&] {
      EXPECT_FALSE(form_->cbComm->Enabled());
      EXPECT_FALSE(form_->cbDevice->Enabled());
      EXPECT_TRUE(form_->cbxLog->Enabled()) << "filters and the log box stay usable";
      // QWidget::close() gives false when the window refuses its close event.
      EXPECT_FALSE(form_->close());
      EXPECT_TRUE(form_->isVisible());
    });
  });
  EXPECT_TRUE(form_->cbComm->Enabled());
  EXPECT_TRUE(form_->close());
}

TEST_F(SimulationTest, FilterBoxesChangeThePrintedLinesDuringTheRun) {
  const CsTelegram read = cs_read_telegram(0x180, 0x000c);
  const CsTelegram answer = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
  const std::string printed = Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort));
    OnGui([&] {
      form_->pcMain->SetActivePage(form_->tsFilter);
      Click(form_->cbxCS_Telegram);
      Click(form_->cbxRecvCS);
    });
    EXPECT_EQ(comfortsoft_.exchange(read), answer);
    OnGui([&] {
      Click(form_->cbxUseElsterTable);
      // This second click on cbxRecvCS undoes the first one. Both exchanges get the same answer,
      // so the boxes change what is printed and not what ComfortSoft receives.
      Click(form_->cbxRecvCS);
      Click(form_->cbxCanTelegram);
      Click(form_->cbxRecvTelegram);
    });
    EXPECT_EQ(comfortsoft_.exchange(read), answer);
  });
  // In the "send:" and "recv:" lines the last four bytes are the index 00 0c and the value, 00 d7
  // in the answer. The column at the end shows printable bytes as characters, so 0x31 appears as 1
  // and the others as dots.
  EXPECT_EQ(text_after(printed, "send CS: " + cs_hex(read)),
            "send CS: " + cs_hex(read) + "\n" +
                "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"
                "recv CS: " +
                cs_hex(answer) +
                "\n"
                "send:      680 00 [7] 31 00 fa 00 0c 00 00     1......\n"
                "recv:      180 00 [7] d2 00 fa 00 0c 00 d7     .......\n"
                "== stop\n");
}

TEST_F(SimulationTest, LogBoxOpensAndClosesTheLogWithItsLines) {
  TempDir folder;
  const std::string path = folder.File("cs_log.txt");
  form_->pcMain->SetActivePage(form_->tsFilter);
  Type(form_->edLog, path);
  Click(form_->cbxLog);
  ASSERT_NE(log_file, nullptr) << "ticking the box opens the log";
  const CsTelegram read = cs_read_telegram(0x180, 0x000c);
  const CsTelegram answer = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
  const CsTelegram bad = [] {
    CsTelegram telegram = cs_read_telegram(0x180, 0x000c);
    // Flipping one bit of the last of the 12 bytes is enough to make the telegram invalid.
    telegram[11] ^= 0x01;
    return telegram;
  }();
  Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort));
    EXPECT_EQ(comfortsoft_.exchange(read), answer);
    EXPECT_EQ(comfortsoft_.exchange(bad), cs_ack_telegram(false));
    // This click closes the log during the run, so the exchange after it must leave no line in the
    // file.
    OnGui([&] { Click(form_->cbxLog); });
    EXPECT_EQ(comfortsoft_.exchange(read), answer);
  });
  EXPECT_EQ(log_file, nullptr);
  std::string logged = file_contents(path);
  const std::string identification = byte_line("send:", cs_identification_telegram());
  // WaitUntilServing sends the identification as often as it needs to, so the number of these
  // lines varies from run to run. All of them are taken out before the comparison.
  for (std::size_t at; (at = logged.find(identification)) != std::string::npos;) {
    logged.erase(at, identification.size());
  }
  // The invalid telegram's line and "== stop" go to the console only.
  EXPECT_EQ(logged, byte_line("send:", read) + byte_line("recv:", answer) +
                        "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n" + byte_line("send:", bad));
}

}  // namespace
