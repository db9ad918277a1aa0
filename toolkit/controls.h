#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <string>
#include <vector>

#include "toolkit/forms.h"

// What every control has: its place on its parent in pixels, its enabled and visible
// state. Controls are owned by the widget they sit on.
template <class QtWidget>
class TControl : public QtWidget {
 public:
  explicit TControl(QWidget* parent) : QtWidget(parent) {}

  void SetBounds(int left, int top, int width, int height) {
    this->setGeometry(left, top, width, height);
  }
  int Left() const { return this->x(); }
  int Top() const { return this->y(); }
  int Width() const { return this->width(); }
  int Height() const { return this->height(); }
  bool Enabled() const { return this->isEnabled(); }
  void SetEnabled(bool enabled) { this->setEnabled(enabled); }
  bool Visible() const { return !this->isHidden(); }
  void SetVisible(bool visible) { this->setVisible(visible); }
};

// A text. It sizes itself to its caption in the font in use (at least 13 pixels high), also
// when the font changes. A caption wider than the label's widest breaks into lines at its
// blanks and grows downwards instead.
class TLabel : public TControl<QLabel> {
 public:
  TLabel(QWidget* parent, int left, int top, const std::string& caption = {});

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void SetFontColor(TColor color);
  // The widest the label may grow, in pixels; 0 (the start) sets no limit.
  void SetMaxWidth(int width);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void FitCaption();
  int max_width_ = 0;
};

// A one-line text field.
class TEdit : public TControl<QLineEdit> {
 public:
  TEdit(QWidget* parent, int left, int top, int width, int height = 21);

  std::string Text() const;
  void SetText(const std::string& text);
  TNotifyEvent OnChange;
};

class TButton : public TControl<QPushButton> {
 public:
  TButton(QWidget* parent, int left, int top, int width, int height, const std::string& caption);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // As a user's click: OnClick runs (unless the button is disabled).
  void Click();
  TNotifyEvent OnClick;
};

// A check box; OnClick runs whenever its state changes, by the user or by SetChecked.
class TCheckBox : public TControl<QCheckBox> {
 public:
  TCheckBox(QWidget* parent, int left, int top, int width, const std::string& caption,
            int height = 17);

  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }
  // The caption left of the box instead of right of it.
  void SetCaptionOnLeft(bool on_left);
  TNotifyEvent OnClick;
};

// A drop-down list of fixed items (the user picks, never types); OnChange runs when the
// user picks an item, not when the code sets ItemIndex.
class TComboBox : public TControl<QComboBox> {
 public:
  TComboBox(QWidget* parent, int left, int top, int width, const std::vector<std::string>& items,
            int height = 22);

  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int index) { setCurrentIndex(index); }
  int ItemCount() const { return count(); }
  std::string Text() const;
  TNotifyEvent OnChange;
};

class TTabSheet;

// Tabs filling their form's client area, one TTabSheet each.
class TPageControl : public TControl<QTabWidget> {
 public:
  explicit TPageControl(TForm* form);

  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* page);
  int PageCount() const { return count(); }
};

// One tab of a page control; controls go on it at positions within the tab.
class TTabSheet : public QWidget {
 public:
  TTabSheet(TPageControl* pages, const std::string& caption);
};
