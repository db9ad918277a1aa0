#include "toolkit/tray_icon.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "toolkit/application.h"
#include "toolkit/screen_area.h"

namespace {

// Posts the mouse messages of one click on an icon to its window.
void post_click(TForm* window, unsigned callback, unsigned id,
                std::initializer_list<std::intptr_t> mouse_messages) {
  if (!window || !callback) return;
  for (std::intptr_t mouse : mouse_messages) PostMessage(window, callback, id, mouse);
}

struct Icon {
  QPointer<TForm> window;
  unsigned id = 0;
  unsigned callback = 0;
  QIcon picture;
  QString tip;
  std::unique_ptr<QSystemTrayIcon> in_tray;
  QPointer<QToolButton> in_window;

  void click(std::initializer_list<std::intptr_t> mouse_messages) const {
    post_click(window, callback, id, mouse_messages);
  }
};

// The toolkit's own "Tray" window, for desktops without a system tray: one button per icon.
// It sits in the bottom-right corner of the screen's free area, where a tray would be, so
// that the program's own windows (placed from the top left) do not cover it.
class TrayWindow : public QWidget {
 public:
  TrayWindow() {
    setWindowTitle("Tray");
    setWindowFlag(Qt::Tool);
    new QVBoxLayout(this);
  }

  QToolButton* add() {
    auto* button = new QToolButton(this);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    button->setAutoRaise(true);
    layout()->addWidget(button);
    return button;
  }

  void remove(QToolButton* button) {
    delete button;
    if (!findChild<QToolButton*>())
      hide();
    else
      fit();
  }

  // Takes the size of its buttons and shows itself in the corner; shown first, so that its
  // frame counts.
  void fit() {
    adjustSize();
    show();
    const QRect area = ScreenFreeArea();
    move(PlaceInside(QRect(area.bottomRight(), frameGeometry().size()), area));
  }
};

// Lives as a child of the application object, so that it goes before the window system.
class Tray : public QObject {
 public:
  static Tray& instance() {
    if (!the_tray) the_tray = new Tray(QCoreApplication::instance());
    return *the_tray;
  }

  // The "Tray" window while it is shown.
  static const QWidget* shown_window() {
    const QWidget* window = the_tray ? the_tray->window_.get() : nullptr;
    return window && window->isVisible() ? window : nullptr;
  }

  bool add(const NOTIFYICONDATA& data) {
    const Key key{data.hWnd, data.uID};
    if (!data.hWnd || icons_.count(key)) return false;
    Icon& icon = icons_[key];
    icon.window = data.hWnd;
    icon.id = data.uID;
    take_fields(icon, data);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
      icon.in_tray = std::make_unique<QSystemTrayIcon>();
      QObject::connect(
          icon.in_tray.get(), &QSystemTrayIcon::activated,
          [&icon](QSystemTrayIcon::ActivationReason reason) { activated(icon, reason); });
    } else {
      icon.in_window = window().add();
      QToolButton* button = icon.in_window;
      QObject::connect(button, &QToolButton::clicked, [&icon] {
        icon.click({WM_LBUTTONDOWN, WM_LBUTTONUP});
      });
      QObject::connect(button, &QToolButton::customContextMenuRequested, [&icon] {
        icon.click({WM_RBUTTONDOWN, WM_RBUTTONUP});
      });
    }
    QObject::connect(data.hWnd, &QObject::destroyed, this, [this, key] { remove(key); });
    show(icon);
    return true;
  }

  bool modify(const NOTIFYICONDATA& data) {
    const auto found = icons_.find({data.hWnd, data.uID});
    if (found == icons_.end()) return false;
    take_fields(found->second, data);
    show(found->second);
    return true;
  }

  bool remove(const std::pair<const QObject*, unsigned>& key) {
    const auto found = icons_.find(key);
    if (found == icons_.end()) return false;
    if (found->second.in_window) window().remove(found->second.in_window);
    icons_.erase(found);
    return true;
  }

 private:
  using Key = std::pair<const QObject*, unsigned>;

  explicit Tray(QObject* application) : QObject(application) {}

  static void take_fields(Icon& icon, const NOTIFYICONDATA& data) {
    if (data.uFlags & NIF_MESSAGE) icon.callback = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) icon.picture = data.hIcon;
    if (data.uFlags & NIF_TIP)
      icon.tip =
          QString::fromUtf8(data.szTip, static_cast<int>(strnlen(data.szTip, sizeof data.szTip)));
  }

  static void activated(const Icon& icon, QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::Trigger:
        icon.click({WM_LBUTTONDOWN, WM_LBUTTONUP});
        break;
      case QSystemTrayIcon::Context:
        icon.click({WM_RBUTTONDOWN, WM_RBUTTONUP});
        break;
      case QSystemTrayIcon::DoubleClick:
        icon.click({WM_LBUTTONDBLCLK});
        break;
      case QSystemTrayIcon::MiddleClick:
        icon.click({WM_MBUTTONDOWN, WM_MBUTTONUP});
        break;
      case QSystemTrayIcon::Unknown:
        break;
    }
  }

  // The picture and tip where the icon is shown; an icon without a picture shows the
  // application's, one without a tip its window's caption.
  void show(const Icon& icon) {
    const QIcon picture = icon.picture.isNull() ? ApplicationIcon() : icon.picture;
    const QString tip = icon.tip.isEmpty() && icon.window ? icon.window->windowTitle() : icon.tip;
    if (icon.in_tray) {
      icon.in_tray->setIcon(picture);
      icon.in_tray->setToolTip(tip);
      icon.in_tray->show();
    }
    if (icon.in_window) {
      icon.in_window->setIcon(picture);
      icon.in_window->setText(tip);
      icon.in_window->setToolTip(tip);
      icon.in_window->adjustSize();
      window().fit();
    }
  }

  TrayWindow& window() {
    if (!window_) window_ = std::make_unique<TrayWindow>();
    return *window_;
  }

  static inline QPointer<Tray> the_tray;
  std::map<Key, Icon> icons_;
  std::unique_ptr<TrayWindow> window_;
};

}  // namespace

bool Shell_NotifyIcon(unsigned message, const NOTIFYICONDATA& data) {
  switch (message) {
    case NIM_ADD:
      return Tray::instance().add(data);
    case NIM_MODIFY:
      return Tray::instance().modify(data);
    case NIM_DELETE:
      return Tray::instance().remove({data.hWnd, data.uID});
  }
  return false;
}

QIcon ApplicationIcon() { return Application->Icon(); }

bool TrayIconsInSystemTray() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QRect FreeAreaForForms() {
  QRect area = ScreenFreeArea();
  if (const QWidget* tray = Tray::shown_window())
    area.setBottom(std::min(area.bottom(), tray->frameGeometry().top() - 1));
  return area;
}
