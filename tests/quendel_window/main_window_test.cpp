// Quendel's main window as it opens: its controls at their places with their texts and
// defaults, the keyboard's tab order, the rows the device side shares, the USBtin send button.

#include <QWidget>

#include "tests/quendel_window/quendel_window_fixture.h"
#include "tests/support/case_printing.h"

namespace {

using case_printing::PrintTo;

using MainWindowTest = QuendelWindowTest;

// One row of the layout table. `left` and `top` count from the corner of `tab`, since Qt gives a
// child's position relative to its parent. A `width` of -1 leaves the width unchecked, as for the
// labels, whose width follows their text.
struct Place {
  const char* name;
  QWidget* control;
  QWidget* tab;
  int left, top, width;
};

TEST_F(MainWindowTest, OpensWithItsFourTabsAndDefaults) {
  EXPECT_EQ(form_->Caption(), "Quendel");
  EXPECT_EQ(form_->Width(), 438);
  EXPECT_EQ(form_->Height(), 250);
  // Stops the test here on a wrong count, because the loop below reads the tabs 0 to 3 by index.
  ASSERT_EQ(form_->pcMain->PageCount(), 4);
  const char* captions[] = {"Start", "Filter", "Scan-Tabelle", "Extras"};
  for (int tab = 0; tab < 4; ++tab) {
    EXPECT_EQ(form_->pcMain->tabText(tab).toStdString(), captions[tab]);
  }
  EXPECT_EQ(form_->pcMain->ActivePage(), form_->tsStart);
  EXPECT_EQ(QApplication::focusWidget(), form_->btnStart) << "the focus starts on Start";
  EXPECT_TRUE(form_->pcMain->isTabVisible(form_->pcMain->indexOf(form_->tsScan)));

  EXPECT_EQ(form_->cbComm->Text(), "COM4");
  EXPECT_EQ(form_->cbDevice->Text(), "Simulation");
  EXPECT_EQ(form_->cbSecondCom->Text(), "COM5");
  // Index -1 means that nothing is chosen yet, which differs from choosing item 0, the empty entry
  // that the next line finds in the list.
  EXPECT_EQ(form_->cbxUSBtin->ItemIndex(), -1);
  EXPECT_EQ(form_->cbxUSBtin->itemText(0).toStdString(), "");
  EXPECT_EQ(form_->edTimeout->Text(), "2000");
  EXPECT_EQ(form_->edVersion->Text(), "");
  EXPECT_EQ(form_->edScanFile->Text(), "..\\scan_data.inc");
  EXPECT_EQ(form_->edSend->Text(), "500.0808.00bc");
  EXPECT_EQ(form_->edLog->Text(), program_folder() + "cs_log.txt");
  EXPECT_TRUE(form_->cbxUseElsterTable->Checked());
  EXPECT_TRUE(form_->cbxNotChange->Checked());
  EXPECT_FALSE(form_->cbxLog->Checked());
  EXPECT_EQ(form_->cbxNotChange->text().toStdString(), "WP Daten können nicht verändert werden");
  EXPECT_EQ(form_->cbxBinaryProtocol->text().toStdString(), "binäres Protokoll");
  // The address field and the second port's list stand at the same spot, so at most one of them
  // may show. With "Simulation" chosen, both are hidden.
  EXPECT_FALSE(form_->edRaspi->Visible());
  EXPECT_FALSE(form_->cbSecondCom->Visible());
  EXPECT_EQ(form_->lbExplanation->Caption(), "Quendel <= COMx => com2com <= COMx => Com'Soft");
  EXPECT_EQ(form_->lbExplanation->palette().color(QPalette::WindowText), QColor(Qt::red));
  // The form keeps these flags beside its check boxes. Both have to agree from the start, before a
  // click has had the chance to bring them into step.
  EXPECT_TRUE(form_->UseElsterTable && form_->NotChange);
  EXPECT_FALSE(form_->CS_Telegram || form_->CanTelegram || form_->RecvTelegram || form_->RecvCS);
  EXPECT_NE(cs_port, nullptr) << "the ComfortSoft port exists from the start, closed";
  EXPECT_FALSE(cs_port->COM_INITIALISIERT());
}

TEST_F(MainWindowTest, ControlsStandAtTheirPlaces) {
  const Place places[] = {
      {"lbComm", form_->lbComm, form_->tsStart, 16, 32, -1},
      {"cbComm", form_->cbComm, form_->tsStart, 128, 28, 121},
      {"lbDevice", form_->lbDevice, form_->tsStart, 16, 72, -1},
      {"cbDevice", form_->cbDevice, form_->tsStart, 128, 68, 121},
      // The address row and the second-port row share the row below the device.
      {"lbRaspi", form_->lbRaspi, form_->tsStart, 16, 112, -1},
      {"edRaspi", form_->edRaspi, form_->tsStart, 128, 108, 121},
      {"lbSecondCom", form_->lbSecondCom, form_->tsStart, 16, 112, -1},
      {"cbSecondCom", form_->cbSecondCom, form_->tsStart, 128, 108, 121},
      {"btnStart", form_->btnStart, form_->tsStart, 280, 107, 75},
      {"cbxBinaryProtocol", form_->cbxBinaryProtocol, form_->tsStart, 16, 146, 124},
      {"lbExplanation", form_->lbExplanation, form_->tsStart, 16, 168, -1},
      {"cbxUseElsterTable", form_->cbxUseElsterTable, form_->tsFilter, 8, 16, 145},
      {"cbxCS_Telegram", form_->cbxCS_Telegram, form_->tsFilter, 8, 36, 145},
      {"cbxRecvCS", form_->cbxRecvCS, form_->tsFilter, 8, 56, 145},
      {"cbxCanTelegram", form_->cbxCanTelegram, form_->tsFilter, 8, 76, 145},
      {"cbxRecvTelegram", form_->cbxRecvTelegram, form_->tsFilter, 8, 96, 145},
      {"cbxNotChange", form_->cbxNotChange, form_->tsFilter, 8, 116, 241},
      {"cbxLog", form_->cbxLog, form_->tsFilter, 8, 152, 113},
      {"edLog", form_->edLog, form_->tsFilter, 128, 152, 233},
      {"btnFileOpen", form_->btnFileOpen, form_->tsFilter, 368, 155, 14},
      {"lbScanFile", form_->lbScanFile, form_->tsScan, 16, 28, -1},
      {"edScanFile", form_->edScanFile, form_->tsScan, 128, 26, 233},
      {"btnLoadScan", form_->btnLoadScan, form_->tsScan, 368, 30, 14},
      {"btnLoad", form_->btnLoad, form_->tsScan, 262, 107, 99},
      {"btnSave", form_->btnSave, form_->tsScan, 16, 107, 99},
      {"lbTimeout", form_->lbTimeout, form_->tsExtras, 16, 20, -1},
      {"edTimeout", form_->edTimeout, form_->tsExtras, 230, 16, 121},
      {"lbVersion", form_->lbVersion, form_->tsExtras, 16, 52, -1},
      {"edVersion", form_->edVersion, form_->tsExtras, 230, 48, 121},
      {"lbUSBtin", form_->lbUSBtin, form_->tsExtras, 16, 112, -1},
      {"cbxUSBtin", form_->cbxUSBtin, form_->tsExtras, 232, 108, 121},
      {"edSend", form_->edSend, form_->tsExtras, 104, 136, 247},
      {"btnSend", form_->btnSend, form_->tsExtras, 16, 133, 75},
  };
  // Goes through all rows even when one fails. The trace adds the control's name to each failure,
  // which would otherwise show bare numbers.
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    // The parent is checked first because x and y mean the expected place only when they are
    // measured from the expected tab.
    EXPECT_EQ(place.control->parentWidget(), place.tab);
    EXPECT_EQ(place.control->x(), place.left);
    EXPECT_EQ(place.control->y(), place.top);
    // Check boxes grow where their caption needs more room.
    const bool grows = dynamic_cast<TCheckBox*>(place.control) != nullptr;
    // A check box has its width as a lower limit: `cbxNotChange` may be 241 or wider. Other
    // controls must match exactly, and a width of -1 takes neither branch.
    if (place.width >= 0 && grows) {
      EXPECT_GE(place.control->width(), place.width);
    } else if (place.width >= 0) {
      EXPECT_EQ(place.control->width(), place.width);
    }
  }
}

// Every label shows its whole caption in the font in use, with each device side's
// explanation: it is as wide and as high as its text needs (lines broken only where the
// control beside it begins), it lies inside its tab, and no other control covers it.
TEST_F(MainWindowTest, EveryLabelShowsItsWholeCaption) {
  // The window opens with "Simulation". As the last side here it is reached by a switch back, so
  // anything the other sides leave behind in the labels shows up too.
  for (int side : {dsNullModem, dsCanServer, dsCan232, dsSimulation}) {
    Pick(form_->cbDevice, side);
    for (const TLabel* label : form_->findChildren<TLabel*>()) {
      // `isHidden` is true only for a widget that was itself hidden, not for one whose tab lies
      // behind another. Labels of all tabs are therefore measured, and only the rows switched off
      // for this side are skipped.
      if (label->isHidden()) continue;
      SCOPED_TRACE(label->Caption());
      QWidget* tab = label->parentWidget();
      form_->pcMain->setCurrentWidget(tab);
      const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
      // Lays the text out in the label's own width with ample height. With word wrap, a narrow
      // label gives more lines and fails on height; without it the line runs on past the width and
      // fails on that.
      const QRect text = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000), flags,
                                                           label->text());
      EXPECT_GE(label->width(), text.width());
      EXPECT_GE(label->height(), text.height());
      EXPECT_TRUE(tab->rect().contains(label->geometry()));
      // Only direct children have their geometry in the tab's coordinates, like the label's. The
      // inner parts of a combo box count from the combo box and would give false overlaps.
      for (const QWidget* other : tab->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == label || other->isHidden()) continue;
        // Controls that merely touch pass: a label covering x 16 to 127 does not intersect a
        // control that begins at 128.
        EXPECT_FALSE(other->geometry().intersects(label->geometry()))
            << other->metaObject()->className() << " at " << other->x() << "," << other->y();
      }
    }
  }
}

TEST_F(MainWindowTest, TabKeyWalksTheControlsOfEachTabInOrder) {
  Pick(form_->cbDevice, dsCanServer);  // every control of the Start tab shown
  struct TabOrder {
    TTabSheet* tab;
    std::vector<QWidget*> controls;
  };
  const TabOrder orders[] = {
      {form_->tsStart,
       {form_->cbComm, form_->cbDevice, form_->edRaspi, form_->btnStart, form_->cbxBinaryProtocol}},
      {form_->tsFilter,
       {form_->cbxUseElsterTable, form_->cbxCS_Telegram, form_->cbxRecvCS, form_->cbxCanTelegram,
        form_->cbxRecvTelegram, form_->cbxNotChange, form_->cbxLog, form_->edLog,
        form_->btnFileOpen}},
      {form_->tsExtras,
       {form_->edTimeout, form_->edVersion, form_->cbxUSBtin, form_->edSend, form_->btnSend}},
  };
  for (const TabOrder& order : orders) {
    // The page has to be in front before the focus is set, because Qt gives a widget that is not
    // visible the focus only once it is shown.
    form_->pcMain->SetActivePage(order.tab);
    order.controls.front()->setFocus();
    for (std::size_t at = 1; at < order.controls.size(); ++at) {
      // The key goes to whatever has the focus now, not to the control expected there. After one
      // wrong step the later ones may fail too, so the first failure is the one to look at.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), order.controls[at])
          << "after " << order.controls[at - 1]->metaObject()->className() << " " << at;
    }
  }
}

// `name` becomes part of the test's name, so it may hold only letters, digits and underscores.
// `sent` includes the closing carriage return.
struct SendCase {
  const char* name;
  const char* typed;
  const char* sent;  // the SLCAN line the adapter's host gets; empty: nothing
};

class UsbtinSendTest : public QuendelWindowTest, public testing::WithParamInterface<SendCase> {};

// The USBtin simulation link plays an adapter on the port chosen in "USBtin simulation"; the
// button sends the typed response frame to its host.
TEST_P(UsbtinSendTest, ButtonSendsTheTypedFrameOverTheLink) {
  PtyPair host_line;
  ASSERT_TRUE(host_line.ok());
  // Maps COM7 to the pseudo-terminal for this test. It has to be set before the run starts and
  // opens the port.
  ScopedEnv com7("COM7", host_line.slave_path().c_str());
  form_->pcMain->SetActivePage(form_->tsExtras);
  // The empty entry at index 0 makes the index equal to the port's number; the next line makes
  // sure of that.
  Pick(form_->cbxUSBtin, 7);
  ASSERT_EQ(form_->cbxUSBtin->Text(), "COM7");
  std::string came;
  // A failed ASSERT inside this function leaves only the function, not the test. `came` then stays
  // empty, and the checks after the run are still made.
  Run([&] {
    ASSERT_TRUE(WaitUntilServing(builtin_kennwort));
    // Takes away what the link has already written, so that `came` holds only what follows the
    // click.
    host_line.read_until_quiet(50, 200);
    OnGui([&] {
      Type(form_->edSend, GetParam().typed);
      Click(form_->btnSend);
    });
    const std::vector<std::uint8_t> bytes = host_line.read_until_quiet(300, 2000);
    came.assign(bytes.begin(), bytes.end());
  });
  EXPECT_EQ(came, GetParam().sent);
  EXPECT_EQ(usbtin_elster, nullptr) << "the link goes with the run";
}

// "500.0808.00bc" becomes t, the identifier 500, the length 7 and the bytes D2 00 FA 08 08 00 BC.
// With nothing after the second dot the value is 0000; without a second dot no line goes out.
INSTANTIATE_TEST_SUITE_P(
    Texts, UsbtinSendTest,
    testing::Values(SendCase{"Default", "500.0808.00bc", "t5007D200FA080800BC\r"},
                    SendCase{"NothingAfterTheSecondDot", "500.0808.", "t5007D200FA08080000\r"},
                    SendCase{"OneDot", "500.0808", ""}),
    [](const testing::TestParamInfo<SendCase>& param) { return std::string(param.param.name); });

// Numbers are held to 10 to 2000, so "5" gives 10 and "5000" gives 2000. Text that is no number
// gives 500, as does "750ms". A tab is accepted after the number but not before it, and "0x20" is
// read as hexadecimal.
TEST(SocketTimeoutText, IsTheNumberBetweenBlanksHeldToItsRange) {
  struct Case {
    const char* text;
    int timeout;
  } cases[] = {{"  750  ", 750}, {"750ms", 500}, {"5", 10},      {"5000", 2000},
               {"", 500},        {"abc", 500},   {"750\t", 750}, {"0x20", 32},
               {"-3", 10},       {"2000", 2000}, {"\t750", 500}};
  for (const Case& c : cases) EXPECT_EQ(socket_timeout_of(c.text), c.timeout) << c.text;
}

}  // namespace
