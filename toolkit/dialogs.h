#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/forms.h"

class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box, as bits of TMsgDlgButtons.
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
};
using TMsgDlgButtons = unsigned;

// Results of a modal box: the button the user pressed.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

// A modal message box with the type's caption ("Warning", "Error", "Information",
// "Confirm", or the application's title) and icon, the text and the buttons; returns
// the pressed button's result (mrCancel when the box is closed without one). Timers and
// window messages go on running while the box is open.
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int help_context);

// The box behind MessageDlg and TApplication::ShowException, with its own caption.
int ShowMessageBox(const std::string& caption, const std::string& text, TMsgDlgType type,
                   TMsgDlgButtons buttons);

// The file-open dialog: Execute shows it modally and, when the user picks a file,
// stores its path in FileName and returns true.
class TOpenDialog : public QObject {
 public:
  explicit TOpenDialog(TComponent* owner);

  bool Execute();

  std::string FileName;
  // "Description|pattern|Description|pattern", as the window code writes filters.
  std::string Filter;
  std::string InitialDir;
  std::string Title;
};

// Test seam of the modal dialogs. While an answer is set, each box or file dialog that
// opens is answered by it from inside the dialog's own modal loop, `delay_ms` after the
// dialog opened (timers and messages run meanwhile); every box that opens is recorded.
namespace dialog_seam {

struct ShownBox {
  std::string caption;
  std::string text;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
  QWidget* window;  // the open box, for pictures; valid only inside the answer
};

// The answer is a modal result; one whose button the box has presses that button.
void AnswerBoxes(std::function<int(const ShownBox&)> answer, int delay_ms = 0);
// The answer is the file chosen, or an empty text for Cancel.
void AnswerFileDialogs(std::function<std::string(const TOpenDialog&)> answer, int delay_ms = 0);
// Clears both answers and the record.
void Reset();
const std::vector<ShownBox>& ShownBoxes();

}  // namespace dialog_seam
