#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>

#include "toolkit/component.h"
#include "toolkit/graphics.h"
#include "toolkit/messages.h"

using TNotifyEvent = std::function<void(TObject* sender)>;

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TMainMenu;

// A top-level window. Controls go on its ClientArea at the pixel positions the window
// code gives; a main menu, when it has one, sits above that area. A form owned by a
// form is a window of its own that lives as long as its owner. Closing a form hides
// it; closing the application's main form ends the application.
class TForm : public QMainWindow {
 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  // The widget that controls are placed on.
  QWidget* ClientArea() const { return client_; }

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Visible() const { return isVisible(); }
  void SetVisible(bool visible);
  // Visible and in front; the window state stays as it is.
  void Show();
  void Hide() { SetVisible(false); }
  void SetFocus();
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);

  // The window's place and size (without a frame that a window manager adds around it).
  // A form keeps its place when shown where it fits in the screen's free area; where it
  // would reach beyond that area it is moved inside it.
  void SetBounds(int left, int top, int width, int height);
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }

  void SetFormFont(const std::string& family, int height);
  void SetColor(TColor color);

  TMainMenu* Menu() const;
  void SetMenu(TMainMenu* menu);

  // The window's icon, or the application's when the window has none of its own.
  QIcon Icon() const;

  TNotifyEvent OnShow;
  TNotifyEvent OnResize;
  TNotifyEvent OnDestroy;
  std::function<void(TObject* sender, TCloseAction& action)> OnClose;
  std::function<void(TObject* sender, bool& can_close)> OnCloseQuery;

  // Handles a window message (PostMessage, SendMessage, tray icons); the form itself
  // handles none.
  virtual void Dispatch(TMessage& message);

 protected:
  bool event(QEvent* event) override;
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void KeepInsideFreeArea();

  QWidget* client_;
  QPointer<QObject> menu_;  // the TMainMenu
};
