/*
 * Shows message boxes and the file-open dialog modally through Qt, and lets a test answer them.
 * ShowMessageBox turns button bits into Qt buttons by way of button_kinds and maps the clicked one
 * back to its modal result. The one Seam object holds the answers, delays and recorded boxes. An
 * answer has to be set before a dialog opens: the dialog looks for it once, then a timer calls it
 * inside exec.
 */
#include "toolkit/dialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <map>

#include "toolkit/application.h"

namespace {

struct Seam {
  std::function<int(const dialog_seam::ShownBox&)> box_answer;
  int box_delay_ms = 0;
  std::function<std::string(const TOpenDialog&)> file_answer;
  int file_delay_ms = 0;
  std::vector<dialog_seam::ShownBox> shown;
};

Seam& seam() {
  static Seam instance;
  return instance;
}

struct ButtonKind {
  TMsgDlgBtn button;
  const char* text;
  QMessageBox::ButtonRole role;
  int result;
};

// A box gets its buttons in this order. Help carries mrNone, which is left out of by_result, so no
// answer can press it.
const ButtonKind button_kinds[] = {
    {mbYes, "&Yes", QMessageBox::YesRole, mrYes},
    {mbNo, "&No", QMessageBox::NoRole, mrNo},
    {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
    {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel},
    {mbAbort, "&Abort", QMessageBox::RejectRole, mrAbort},
    {mbRetry, "&Retry", QMessageBox::AcceptRole, mrRetry},
    {mbIgnore, "&Ignore", QMessageBox::AcceptRole, mrIgnore},
    {mbAll, "&All", QMessageBox::YesRole, mrAll},
    {mbNoToAll, "N&o to All", QMessageBox::NoRole, mrNoToAll},
    {mbYesToAll, "Yes to &All", QMessageBox::YesRole, mrYesToAll},
    {mbHelp, "&Help", QMessageBox::HelpRole, mrNone},
};

QMessageBox::Icon icon_of(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return QMessageBox::Warning;
    case mtError:
      return QMessageBox::Critical;
    case mtInformation:
      return QMessageBox::Information;
    case mtConfirmation:
      return QMessageBox::Question;
    case mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

std::string caption_of(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return "Warning";
    case mtError:
      return "Error";
    case mtInformation:
      return "Information";
    case mtConfirmation:
      return "Confirm";
    case mtCustom:
      break;
  }
  return Application->Title();
}

// "Text files (*.txt)|*.txt|All|*" as the name filters of a Qt file dialog.
QStringList name_filters(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (int at = 0; at + 1 < parts.size(); at += 2) {
    // Qt separates patterns by spaces: "Pictures|*.bmp;*.png" becomes "Pictures (*.bmp *.png)". A
    // last description without a pattern is dropped.
    filters << parts[at] + " (" + QString(parts[at + 1]).replace(';', ' ') + ")";
  }
  return filters;
}

}  // namespace

int ShowMessageBox(const std::string& caption, const std::string& text, TMsgDlgType type,
                   TMsgDlgButtons buttons) {
  QMessageBox box(icon_of(type), QString::fromStdString(caption), QString::fromStdString(text));
  std::map<QAbstractButton*, int> results;
  std::map<int, QAbstractButton*> by_result;
  for (const ButtonKind& kind : button_kinds) {
    if (!(buttons & kind.button)) continue;
    QAbstractButton* button = box.addButton(kind.text, kind.role);
    results[button] = kind.result;
    if (kind.result != mrNone) by_result.emplace(kind.result, button);
  }
  // With no known bit set the box still gets an OK. by_result doesn't list it, so an answer of
  // mrOk rejects the box and comes back as mrOk through `answered`.
  if (results.empty()) results[box.addButton("OK", QMessageBox::AcceptRole)] = mrOk;

  Seam& hooks = seam();
  int answered = mrNone;
  bool seam_answered = false;
  if (hooks.box_answer) {
    hooks.shown.push_back({caption, text, type, buttons, &box});
    // The record and the answer are copied, because the answer may call Reset or open another box,
    // and both change the seam while the lambda still needs them.
    const dialog_seam::ShownBox shown = hooks.shown.back();
    const auto answer = hooks.box_answer;
    // With the box as context object, a shot still pending when the box is closed by hand is
    // dropped, so the captured references to locals aren't used after the return.
    QTimer::singleShot(hooks.box_delay_ms, &box,
                       [&box, &by_result, &answered, &seam_answered, shown, answer] {
                         answered = answer(shown);
                         seam_answered = true;
                         const auto button = by_result.find(answered);
                         if (button != by_result.end()) {
                           button->second->click();
                         } else {
                           box.reject();
                         }
                       });
  }
  box.exec();
  const auto clicked = results.find(box.clickedButton());
  if (clicked != results.end()) return clicked->second;
  // No listed button was clicked: an answer without a matching button is returned as given, and a
  // box closed by the user counts as mrCancel.
  return seam_answered ? answered : mrCancel;
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  return ShowMessageBox(caption_of(type), text, type, buttons);
}

TOpenDialog::TOpenDialog(TComponent* owner) : QObject(owner) {}

bool TOpenDialog::Execute() {
  QWidget* parent = nullptr;
  // The nearest widget among the owners becomes the dialog's parent; with none the dialog has no
  // parent window.
  for (QObject* at = this->parent(); at && !parent; at = at->parent()) {
    if (at->isWidgetType()) parent = static_cast<QWidget*>(at);
  }
  QFileDialog dialog(parent, QString::fromStdString(Title), QString::fromStdString(InitialDir));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!Filter.empty()) dialog.setNameFilters(name_filters(Filter));
  if (!FileName.empty()) dialog.selectFile(QString::fromStdString(FileName));

  Seam& hooks = seam();
  std::string chosen;
  if (hooks.file_answer) {
    const auto answer = hooks.file_answer;
    QTimer::singleShot(hooks.file_delay_ms, &dialog, [&dialog, &chosen, answer, this] {
      chosen = answer(*this);
      // The dialog closes as by Cancel; `chosen` tells whether a file was picked.
      dialog.reject();
    });
    dialog.exec();
    if (chosen.empty()) return false;
  } else {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    chosen = dialog.selectedFiles().front().toStdString();
  }
  FileName = chosen;
  return true;
}

namespace dialog_seam {

// An empty function turns answering, and with it the recording, off for boxes opened later.
void AnswerBoxes(std::function<int(const ShownBox&)> answer, int delay_ms) {
  seam().box_answer = std::move(answer);
  seam().box_delay_ms = delay_ms;
}

void AnswerFileDialogs(std::function<std::string(const TOpenDialog&)> answer, int delay_ms) {
  seam().file_answer = std::move(answer);
  seam().file_delay_ms = delay_ms;
}

// Assigning in place keeps the reference from ShownBoxes valid, but the elements it held are gone.
void Reset() { seam() = Seam{}; }

const std::vector<ShownBox>& ShownBoxes() { return seam().shown; }

}  // namespace dialog_seam
