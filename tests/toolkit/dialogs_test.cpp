/*
 * Runs message boxes and file dialogs without a user: a test installs an answer function through
 * dialog_seam, then opens the dialog, and the function's answer decides what the call returns.
 * Boxes shown are recorded, and the tests read the record afterwards. Exceptions from handlers end
 * in a box too, so they are checked the same way.
 */
#include "toolkit/dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "toolkit/exceptions.h"
#include "toolkit/timer.h"

namespace {

class DialogsTest : public testing::Test {
 protected:
  // The answer functions and the list of shown boxes outlast a test, and the box counts checked
  // here rely on starting from an empty list.
  void TearDown() override { dialog_seam::Reset(); }
};

TEST_F(DialogsTest, MessageDlgShowsItsTextAndReturnsThePressedButton) {
  std::string seen_text;
  bool shown_modal = false;
  dialog_seam::AnswerBoxes([&](const dialog_seam::ShownBox& box) {
    // Qt gives the text label of a QMessageBox this object name. The text and the modal state are
    // read while the box is open.
    const auto* label = box.window->findChild<QLabel*>("qt_msgbox_label");
    if (label) seen_text = label->text().toStdString();
    shown_modal = box.window->isVisible() && box.window->isModal();
    return mrNo;
  });
  EXPECT_EQ(MessageDlg("Tabelle speichern?", mtConfirmation, mbYes | mbNo, 0), mrNo);
  EXPECT_EQ(seen_text, "Tabelle speichern?");
  EXPECT_TRUE(shown_modal);
  ASSERT_EQ(dialog_seam::ShownBoxes().size(), 1u);
  const dialog_seam::ShownBox& box = dialog_seam::ShownBoxes()[0];
  EXPECT_EQ(box.caption, "Confirm");
  EXPECT_EQ(box.type, mtConfirmation);
  EXPECT_EQ(box.buttons, unsigned{mbYes | mbNo});
}

TEST_F(DialogsTest, CaptionsFollowTheBoxType) {
  dialog_seam::AnswerBoxes([](const dialog_seam::ShownBox&) { return mrOk; });
  for (TMsgDlgType type : {mtWarning, mtError, mtInformation, mtCustom}) {
    EXPECT_EQ(MessageDlg("x", type, mbOK, 0), mrOk);
  }
  const auto& boxes = dialog_seam::ShownBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(boxes[1].caption, "Error");
  EXPECT_EQ(boxes[2].caption, "Information");
  EXPECT_EQ(boxes[3].caption, Application->Title());
}

TEST_F(DialogsTest, AnAnswerWithoutItsButtonClosesTheBoxAndIsReturned) {
  dialog_seam::AnswerBoxes([](const dialog_seam::ShownBox&) { return mrCancel; });
  EXPECT_EQ(MessageDlg("x", mtError, mbOK, 0), mrCancel);
}

TEST_F(DialogsTest, TimersAndMessagesRunWhileABoxIsOpen) {
  TTimer timer(nullptr);
  timer.SetInterval(10);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  int ticks_when_answered = -1;
  dialog_seam::AnswerBoxes(
      [&](const dialog_seam::ShownBox&) {
        // Copied at the answer, so ticks after the box has closed don't count. At a 10 ms interval
        // five ticks need about 50 ms of running events; a box that held them up would leave this
        // at 0.
        ticks_when_answered = ticks;
        return mrOk;
      },
      300);
  MessageDlg("warten", mtInformation, mbOK, 0);
  EXPECT_GE(ticks_when_answered, 5);
}

TEST_F(DialogsTest, AnExceptionLeavingAHandlerIsShownInTheErrorBox) {
  dialog_seam::AnswerBoxes([](const dialog_seam::ShownBox&) { return mrOk; });
  TForm form;
  TButton button(form.ClientArea(), 10, 10, 75, 25, "Send");
  bool after = false;
  button.OnClick = [&](TObject*) {
    throw EConvertError("'x' is not a valid integer value");
    after = true;
  };
  // The exception must not come out of Click, or the test would end here.
  button.Click();
  Application->Guarded([] { throw ERangeError(); });
  Application->Guarded([] { throw Exception("schon mit Punkt."); });
  Application->Guarded([] { throw Exception("Ausruf!"); });
  EXPECT_FALSE(after);
  const auto& boxes = dialog_seam::ShownBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  // A full stop is added to a text without closing punctuation; the last two boxes show theirs as
  // thrown.
  EXPECT_EQ(boxes[0].text, "'x' is not a valid integer value.");
  EXPECT_EQ(boxes[0].type, mtError);
  EXPECT_EQ(boxes[0].caption, Application->Title());
  EXPECT_EQ(boxes[1].text, "Range check error.");
  EXPECT_EQ(boxes[2].text, "schon mit Punkt.");
  EXPECT_EQ(boxes[3].text, "Ausruf!");
}

TEST_F(DialogsTest, OpenDialogTakesTheAnsweredFile) {
  TForm form;
  TOpenDialog dialog(&form);
  dialog.Filter = "Log|*.txt";
  dialog_seam::AnswerFileDialogs([](const TOpenDialog& open) {
    EXPECT_EQ(open.Filter, "Log|*.txt");
    return std::string("/tmp/cs_log.txt");
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, "/tmp/cs_log.txt");

  dialog_seam::AnswerFileDialogs([](const TOpenDialog&) { return std::string(); });
  EXPECT_FALSE(dialog.Execute());
  // An Execute that returns false keeps the name from the one before.
  EXPECT_EQ(dialog.FileName, "/tmp/cs_log.txt");
}

}  // namespace
