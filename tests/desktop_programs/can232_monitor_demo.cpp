// A serial CAN driver of the window build as the window bridge opens it: it sets up the
// adapter on the device named on the command line, asks device 0x180 for its GERAETE_ID,
// takes the answer, and shows its monitor window maximised. It prints the monitor's lines
// and "monitor ready", then keeps the window up until it is ended.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "comm/kcan232.h"
#include "protocol/kcan_frame.h"
#include "toolkit/application.h"
#include "units/console_wnd.h"

namespace {

void run_events_for(int ms) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: can232_monitor_demo <device>\n");
    return 2;
  }
  QApplication application(argc, argv);
  Application->Initialize(argc, argv);
  KCan232 driver;
  if (!driver.Init(argv[1])) {
    std::printf("not connected\n");
    return 1;
  }
  KCanFrame request;
  request.InitElsterRead(0x680, 0x180, 0x000b);
  driver.Send(request);
  KCanFrame answer;
  bool answered = false;
  QElapsedTimer waited;
  waited.start();
  while (!answered && waited.elapsed() < 3000) answered = driver.Receive(answer);
  std::printf("answer %s\n", answered ? "received" : "missing");
  driver.mnShowClick();
  run_events_for(600);  // the monitor's timer renders what waits, then the window paints
  std::printf("%s", driver.Monitor.Window()->ClipboardText().c_str());
  std::printf("monitor ready\n");
  std::fflush(stdout);
  run_events_for(60000);
  return 0;
}
