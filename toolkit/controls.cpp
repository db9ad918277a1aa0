/*
 * Gives Qt widgets pixel positions, UTF-8 text and event callbacks. Edits, buttons, check boxes
 * and combo boxes connect a Qt signal to a lambda that reads the callback only when the signal
 * fires, so it may be set or changed after construction. The callback runs inside
 * Application->Guarded, so an exception does not travel back into Qt.
 */
#include "toolkit/controls.h"

#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "toolkit/application.h"

namespace {

QString text_of(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TLabel::TLabel(QWidget* parent, int left, int top, const std::string& caption) : TControl(parent) {
  move(left, top);
  SetCaption(caption);
}

std::string TLabel::Caption() const { return text().toStdString(); }

void TLabel::SetCaption(const std::string& caption) {
  setText(text_of(caption));
  FitCaption();
}

void TLabel::SetMaxWidth(int width) {
  // A negative width counts as 0, meaning no limit.
  max_width_ = std::max(0, width);
  FitCaption();
}

void TLabel::changeEvent(QEvent* event) {
  // The base class goes first, so that QLabel has handled the new font before the label is
  // measured.
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitCaption();
}

// Measures on one line first, so a wrapped label can become a single line again when its text gets
// shorter. With a limit of 100, a caption 180 wide is set to 100 and takes the height its wrapped
// lines need. The minimum height comes last and holds for both forms.
void TLabel::FitCaption() {
  setWordWrap(false);
  adjustSize();
  if (max_width_ > 0 && width() > max_width_) {
    setWordWrap(true);
    resize(max_width_, heightForWidth(max_width_));
  }
  if (height() < 13) resize(width(), 13);
}

void TLabel::SetFontColor(TColor color) {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, ToQColor(color));
  setPalette(colours);
}

TEdit::TEdit(QWidget* parent, int left, int top, int width, int height) : TControl(parent) {
  SetBounds(left, top, width, height);
  // textChanged also fires when SetText changes the text, so OnChange is not limited to typing.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (OnChange) Application->Guarded([this] { OnChange(this); });
  });
}

std::string TEdit::Text() const { return text().toStdString(); }

void TEdit::SetText(const std::string& text) { setText(text_of(text)); }

TButton::TButton(QWidget* parent, int left, int top, int width, int height,
                 const std::string& caption)
    : TControl(parent) {
  SetBounds(left, top, width, height);
  SetCaption(caption);
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) Application->Guarded([this] { OnClick(this); });
  });
}

std::string TButton::Caption() const { return text().toStdString(); }

void TButton::SetCaption(const std::string& caption) { setText(text_of(caption)); }

void TButton::Click() {
  if (isEnabled()) click();
}

TCheckBox::TCheckBox(QWidget* parent, int left, int top, int width, const std::string& caption,
                     int height)
    : TControl(parent) {
  SetBounds(left, top, width, height);
  setText(text_of(caption));
  connect(this, &QCheckBox::toggled, this, [this] {
    if (OnClick) Application->Guarded([this] { OnClick(this); });
  });
}

void TCheckBox::SetCaptionOnLeft(bool on_left) {
  setLayoutDirection(on_left ? Qt::RightToLeft : Qt::LeftToRight);
}

TComboBox::TComboBox(QWidget* parent, int left, int top, int width,
                     const std::vector<std::string>& items, int height)
    : TControl(parent) {
  SetBounds(left, top, width, height);
  setEditable(false);
  // Qt makes the first item added to an empty box the current one, so a filled list starts at
  // index 0.
  for (const std::string& item : items) addItem(text_of(item));
  connect(this, &QComboBox::activated, this, [this] {
    if (OnChange) Application->Guarded([this] { OnChange(this); });
  });
}

std::string TComboBox::Text() const { return currentText().toStdString(); }

TPageControl::TPageControl(TForm* form) : TControl(form->ClientArea()) {
  // Qt allows a widget one layout, so the client area must not have one yet.
  auto* layout = new QVBoxLayout(form->ClientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(this);
}

// The cast relies on the pages being TTabSheet objects; without pages the result is null.
TTabSheet* TPageControl::ActivePage() const { return static_cast<TTabSheet*>(currentWidget()); }

void TPageControl::SetActivePage(TTabSheet* page) { setCurrentWidget(page); }

TTabSheet::TTabSheet(TPageControl* pages, const std::string& caption) : QWidget(pages) {
  // addTab appends, so tabs stand in the order in which their sheets are created.
  pages->addTab(this, text_of(caption));
}
