/*
 * Holds the program's one application object and drives its life: Initialize provides a
 * QApplication, AddForm records the forms, and Run shows the main form, loops until Terminate and
 * then frees what is left. Event handlers run through Guarded, which hands what they throw to
 * ShowException.
 */
#include "toolkit/application.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

#include "platform/file_access.h"
#include "toolkit/dialogs.h"
#include "toolkit/exceptions.h"

namespace {

TApplication the_application;

// The command line that Initialize() without arguments gives the window system.
int default_argc = 1;
// QApplication keeps using argc and argv after its constructor returns, so they live at file
// scope.
char default_name[] = "quendel";
char* default_argv[] = {default_name, nullptr};

// The application's icon where the program brings none: a small drawn plug.
QIcon drawn_icon() {
  QPixmap picture(32, 32);
  picture.fill(QColor(0x1F, 0x4E, 0x8C));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xF2, 0xB1, 0x34));
  painter.drawRoundedRect(QRectF(6, 9, 20, 14), 3, 3);
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(10, 4, 3, 6));
  painter.drawRect(QRectF(19, 4, 3, 6));
  painter.drawRect(QRectF(14, 23, 4, 6));
  return QIcon(picture);
}

}  // namespace

TApplication* const Application = &the_application;

TApplication::TApplication() = default;

TApplication::~TApplication() {
  // Run frees the forms and the window system. Without Run, the process ends with both:
  // a window system torn down among the exit handlers may find its own parts gone.
  static QApplication* const kept_to_the_end = own_application_.release();
  (void)kept_to_the_end;
}

void TApplication::Initialize(int& argc, char** argv) {
  // An application that exists already is not taken over, so own_application_ stays empty and Run
  // does not free it.
  if (!QApplication::instance()) own_application_ = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::Initialize() { Initialize(default_argc, default_argv); }

void TApplication::AddForm(TForm* form) {
  forms_.emplace_back(form);
  // main_form_ turns null when its form is freed, and the next form added then becomes the main
  // form.
  if (!main_form_) main_form_ = form;
}

// exec may return without Terminate having been called, so it is entered again until terminated_
// is set. After an early Terminate nothing is shown, but the forms are still freed.
void TApplication::Run() {
  if (main_form_ && !terminated_) main_form_->Show();
  while (!terminated_ && QApplication::instance()) QApplication::exec();
  // Last created goes first. Forms freed earlier read as null here, which delete ignores. The
  // window system goes after them, since widgets need it.
  for (auto at = forms_.rbegin(); at != forms_.rend(); ++at) delete at->data();
  forms_.clear();
  own_application_.reset();
}

void TApplication::ProcessMessages() { QApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::Terminate() {
  terminated_ = true;
  QApplication::quit();
}

std::string TApplication::ExeName() const { return program_path(); }

std::string TApplication::Title() const {
  const std::string path = ExeName();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

QIcon TApplication::Icon() const {
  // The first call settles the icon; a window icon set later is not picked up.
  if (icon_.isNull())
    icon_ = QApplication::windowIcon().isNull() ? drawn_icon() : QApplication::windowIcon();
  return icon_;
}

void TApplication::ShowException(const std::exception& error) {
  std::string message = error.what();
  // "failed" gets a full stop, while "done." and "done!" stay as they are. The cast makes UTF-8
  // bytes count as above the full stop.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  if (!QApplication::instance()) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  ShowMessageBox(Title(), message, mtError, TMsgDlgButtons{mbOK});
}

void TApplication::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowException(Exception(""));
  }
}
