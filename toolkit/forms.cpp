/*
 * Wraps QMainWindow as a form with a client widget, an optional menu bar and handlers that the
 * program fills in. Qt's show, resize and close events reach the overridden methods, which run the
 * matching handler inside Application->Guarded. Window messages take one of two ways to Dispatch:
 * PostMessage queues an event that event() unpacks later, while SendMessage calls Dispatch
 * directly and returns its Result.
 */
#include "toolkit/forms.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMenuBar>

#include "toolkit/application.h"
#include "toolkit/menus.h"
#include "toolkit/screen_area.h"
#include "toolkit/tray_icon.h"

namespace {

// Registered once at start-up, so the number clashes with no other event type; event() relies on
// it before casting to WindowMessageEvent.
const QEvent::Type window_message_event = static_cast<QEvent::Type>(QEvent::registerEventType());

class WindowMessageEvent : public QEvent {
 public:
  explicit WindowMessageEvent(const TMessage& message)
      : QEvent(window_message_event), message_(message) {}
  TMessage& message() { return message_; }

 private:
  TMessage message_;
};

// The owner itself counts, then its parents upwards; a null owner or a chain without a widget
// gives null.
QWidget* owner_widget(TComponent* owner) {
  for (QObject* at = owner; at; at = at->parent()) {
    if (at->isWidgetType()) return static_cast<QWidget*>(at);
  }
  return nullptr;
}

}  // namespace

TForm::TForm(TComponent* owner)
    : QMainWindow(owner_widget(owner), Qt::Window), client_(new QWidget) {
  setCentralWidget(client_);
  // An owner that is no window (a serial port object) frees the form when it goes.
  if (owner && !owner_widget(owner)) {
    // With the form as context object, Qt drops this connection when the form goes first, so it is
    // never deleted twice.
    QObject::connect(owner, &QObject::destroyed, this, [this] { delete this; });
  }
  setFont(ScreenFont("MS Sans Serif", -11));
}

TForm::~TForm() {
  // Parts of a derived class are already destroyed here, but the form's own members and the
  // QMainWindow base still work for the handler.
  if (OnDestroy) Application->Guarded([this] { OnDestroy(this); });
}

std::string TForm::Caption() const { return windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetVisible(bool visible) { setVisible(visible); }

void TForm::setVisible(bool visible) {
  // Only the step from hidden to visible places the form; showing a visible one again leaves it
  // where it is.
  if (visible && !isVisible()) KeepInsideFreeArea();
  QMainWindow::setVisible(visible);
}

// A normal window is placed before it is shown, once its window exists, so that a frame
// the desktop puts around it counts; a maximised or minimised one is the desktop's to place.
void TForm::KeepInsideFreeArea() {
  if (windowState() != Qt::WindowNoState) return;
  create();
  const QRect area = FreeAreaForForms();
  if (area.isEmpty()) return;
  const QRect outer = frameGeometry();
  // For a window, move() sets the corner of the frame, which matches the outer rectangle measured
  // here.
  if (!area.contains(outer)) move(PlaceInside(outer, area));
}

void TForm::Show() {
  setVisible(true);
  raise();
  activateWindow();
}

void TForm::SetFocus() {
  activateWindow();
  setFocus(Qt::OtherFocusReason);
}

TWindowState TForm::WindowState() const {
  const Qt::WindowStates state = windowState();
  // Qt's states are flags that can be set together, so a maximised window that is then minimised
  // must report wsMinimized.
  if (state & Qt::WindowMinimized) return wsMinimized;
  if (state & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  switch (state) {
    case wsMinimized:
      setWindowState(Qt::WindowMinimized);
      break;
    case wsMaximized:
      setWindowState(Qt::WindowMaximized);
      break;
    case wsNormal:
      setWindowState(Qt::WindowNoState);
      break;
  }
}

void TForm::SetBounds(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
}

void TForm::SetFormFont(const std::string& family, int height) {
  setFont(ScreenFont(family, height));
}

void TForm::SetColor(TColor color) {
  QPalette palette = client_->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  client_->setPalette(palette);
  // A child widget does not fill its own background by default, so the palette change alone would
  // not show.
  client_->setAutoFillBackground(true);
}

// The cast holds because SetMenu is the only writer of menu_; the QPointer turns null when the
// menu is destroyed.
TMainMenu* TForm::Menu() const { return static_cast<TMainMenu*>(menu_.data()); }

void TForm::SetMenu(TMainMenu* menu) {
  menu_ = menu;
  // The form becomes the bar's parent here, which is what TMainMenu's destructor checks before
  // deleting it.
  if (menu) setMenuBar(menu->Bar());
}

QIcon TForm::Icon() const {
  const QIcon own = windowIcon();
  return own.isNull() ? Application->Icon() : own;
}

void TForm::Dispatch(TMessage&) {}

bool TForm::event(QEvent* event) {
  if (event->type() == window_message_event) {
    // A reference into the event, so whatever Result Dispatch writes is lost with it; a poster
    // gets no answer.
    TMessage& message = static_cast<WindowMessageEvent*>(event)->message();
    Application->Guarded([&] { Dispatch(message); });
    return true;
  }
  return QMainWindow::event(event);
}

void TForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous events come from the window system, such as a restore from the task bar, and do
  // not count as a show.
  if (OnShow && !event->spontaneous()) Application->Guarded([this] { OnShow(this); });
}

void TForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (OnResize) Application->Guarded([this] { OnResize(this); });
}

// OnCloseQuery can veto, and only then does OnClose get to change the action. Without handlers a
// secondary form starts with caHide and the accepted event hides it; the main form ends the
// application for every action but caNone and caMinimize.
void TForm::closeEvent(QCloseEvent* event) {
  bool can_close = true;
  if (OnCloseQuery) Application->Guarded([&] { OnCloseQuery(this, can_close); });
  const bool main = Application->MainForm() == this;
  TCloseAction action = main ? caFree : caHide;
  if (can_close && OnClose) Application->Guarded([&] { OnClose(this, action); });
  if (!can_close || action == caNone) {
    event->ignore();
    return;
  }
  event->accept();
  if (action == caMinimize) {
    // Takes back the accept above, since Qt would otherwise hide the window instead of leaving it
    // minimised.
    event->ignore();
    SetWindowState(wsMinimized);
  } else if (main) {
    Application->Terminate();
  } else if (action == caFree) {
    // The form is still inside its own event handler, so deletion has to wait for the event loop.
    deleteLater();
  }
}

void PostMessage(TForm* window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  if (!window) return;
  // The event must come from new: postEvent takes ownership and Qt deletes it after delivery.
  QCoreApplication::postEvent(window, new WindowMessageEvent({message, wparam, lparam, 0}));
}

std::intptr_t SendMessage(TForm* window, unsigned message, std::uintptr_t wparam,
                          std::intptr_t lparam) {
  if (!window) return 0;
  TMessage sent{message, wparam, lparam, 0};
  Application->Guarded([&] { window->Dispatch(sent); });
  return sent.Result;
}

bool GetCursorPos(TPoint& point) {
  const QPoint at = QCursor::pos();
  point = {at.x(), at.y()};
  return true;
}
