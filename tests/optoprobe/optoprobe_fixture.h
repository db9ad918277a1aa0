#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cctype>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/borrowed_serial_device.h"
#include "tests/support/boxes_answered.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_lines.h"
#include "tests/support/scripted_serial_device.h"
#include "toolkit/dialogs.h"
#include "tools/optoprobe/optoprobe_form.h"
#include "units/console_wnd.h"
#include "units/tcomm.h"

// Runs the window system's events until done() holds, for at most limit_ms.
inline bool pump_until(const std::function<bool()>& done, int limit_ms = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Runs the window system's events for that long.
inline void pump_for(int ms) {
  pump_until([] { return false; }, ms);
}

// A monitor line that begins with a time stamp: a blank, minutes, seconds and
// milliseconds, each behind a colon.
inline bool stamped(const std::string& line) {
  static const std::string shape = " 00:00:000";  // 0 stands for any digit
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (shape[i] == '0' ? !digit : line[i] != shape[i]) return false;
  }
  return true;
}

// The text behind a stamped line's stamp.
inline std::string after_stamp(const std::string& line) { return line.substr(10); }

// The tester's window with its port on a device of the test's choice.
class OptoprobeWindow : public BoxesAnswered {
 protected:
  explicit OptoprobeWindow(TfrmOptoprobe::DeviceMaker make_device = make_serial_device)
      : form(std::make_unique<TfrmOptoprobe>(nullptr, std::move(make_device))) {}

  TComm& port() const { return *form->Port(); }
  TConsoleWnd& monitor() const { return *port().Monitor.Window(); }

  // The monitor's lines once the renderer has shown what waits in the ring.
  std::vector<std::string> monitor_lines() {
    port().CommMonitor();
    return screen_lines(monitor());
  }
  // The monitor's lines after the legend.
  std::vector<std::string> monitor_events() {
    std::vector<std::string> lines = monitor_lines();
    lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(2, lines.size()));
    return lines;
  }
  // How often the text stands in the monitor.
  int count_in_monitor(const std::string& text) {
    int count = 0;
    for (const std::string& line : monitor_lines()) {
      for (auto at = line.find(text); at != std::string::npos; at = line.find(text, at + 1)) {
        ++count;
      }
    }
    return count;
  }

  // Runs the window system until the monitor's timer has shown what waits in the ring.
  void let_monitor_render() {
    ASSERT_TRUE(pump_until([&] { return port().Monitor.Empty(); }));
  }

  // Connects through the button and lets the monitor show the open.
  void connect() {
    form->btnOpen->Click();
    ASSERT_EQ(form->btnOpen->Caption(), "Stoppen");
    ASSERT_TRUE(port().COM_INITIALISIERT());
    let_monitor_render();
  }

  std::unique_ptr<TfrmOptoprobe> form;
};

// The window with a pseudo-terminal pair as COM1: the test is the optical interface at
// the master's end.
class OptoprobeOnPty : public OptoprobeWindow {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }

  PtyPair pty;
  ScopedEnv com1{"COM1", pty.slave_path().c_str()};
};

struct ScriptedDeviceHolder {
  ScriptedSerialDevice device;
};

// The window on a scripted device, whose modem lines the test sets. The device comes
// first, since the window's port is made with it.
class OptoprobeScripted : protected ScriptedDeviceHolder, public OptoprobeWindow {
 protected:
  OptoprobeScripted()
      : OptoprobeWindow([this] { return std::make_unique<BorrowedSerialDevice>(device); }) {}
};
