// The serial port unit's message loops: processing what waits for the GUI thread, and
// waiting with messages processed.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdlib>

#include "toolkit/application.h"
#include "toolkit/event_loop_wait.h"
#include "units/comm_procs.h"

namespace {

// Ends the program at once, as a quit request found in the queue does.
class QuitRequestHalts final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Quit) std::exit(255);
    return QObject::eventFilter(watched, event);
  }
};

void process_one_by_one() {
  QPointer<QWidget> capture = QWidget::mouseGrabber();
  QPointer<QWidget> focus = QApplication::focusWidget();
  if (Application->Terminated()) std::exit(255);
  QuitRequestHalts halts;
  QCoreApplication::instance()->installEventFilter(&halts);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::instance()->removeEventFilter(&halts);
  if (Application->Terminated()) std::exit(255);
  if (focus) focus->setFocus();
  if (capture) capture->grabMouse();
}

}  // namespace

WordBool MessageLoop(std::uint16_t mode) {
  if (mode == 0) {
    Application->ProcessMessages();
  } else if (QCoreApplication::instance() != nullptr) {
    process_one_by_one();
  }
  return word_true;
}

void DelayMs(std::int32_t ms) {
  if (ms <= 0) return;
  EventLoopWait wait;
  wait.Sleep(ms);
}
