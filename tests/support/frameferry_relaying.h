#pragma once

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/pty_pair.h"
#include "tests/support/slcan_adapter_standin.h"

// A bus frame as an SLCAN adapter hands it over: the heat pump's 0x180 answering AUSSENTEMP
// (0x000c) with 21.5 degrees, and the telegram frameferry relays it to ComfortSoft as.
inline const std::string bus_answer_line = "t1807D200FA000C00D7\r";
inline CsTelegram relayed_bus_answer() { return cs_read_answer_telegram(0x180, 0x000c, 0x00d7); }

// Brings frameferry, started between the SLCAN adapter's stand-in `adapter` and `comfortsoft`,
// to relaying: the ten requests of its device-code query each get a frame that is no answer;
// after the pause that follows, the relay answers the identification. False when it did not.
inline bool bring_frameferry_to_relaying(SlcanAdapterStandin& adapter,
                                         ComfortSoftStandin& comfortsoft) {
  if (!adapter.refuse_frame_lines(10, program_start_limit_ms)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    comfortsoft.send(cs_identification_telegram());
    if (comfortsoft.read_answer(200)) {
      comfortsoft.read_rest(100);
      return true;
    }
  }
  return false;
}

// frameferry between an SLCAN adapter's stand-in (COM3) and ComfortSoft's port (COM4), with or
// without `trace`, on `console`: relaying once its device-code query was refused and ComfortSoft's
// identification is answered. A stop ends it.
class FrameferryRelaying {
 public:
  FrameferryRelaying(ChildProcess::Console console, bool trace)
      : program_(program_path("frameferry"), arguments(trace),
                 {{"COM3", can_line_.slave_path()}, {"COM4", comfortsoft_line_.slave_path()}},
                 console),
        relaying_(start()) {}
  ~FrameferryRelaying() {
    program_.signal(SIGINT);
    program_.wait_exit(5000);
  }

  bool relaying() const { return relaying_; }
  SlcanAdapterStandin& adapter() { return adapter_; }
  ComfortSoftStandin& comfortsoft() { return comfortsoft_; }
  PtyPair& comfortsoft_line() { return comfortsoft_line_; }
  ChildProcess& program() { return program_; }

 private:
  static std::vector<std::string> arguments(bool trace) {
    std::vector<std::string> words{"COM3", "COM4"};
    if (trace) words.emplace_back("trace");
    return words;
  }

  bool start() {
    if (!can_line_.ok() || !comfortsoft_line_.ok()) return false;
    return bring_frameferry_to_relaying(adapter_, comfortsoft_);
  }

  PtyPair can_line_;
  PtyPair comfortsoft_line_;
  SlcanAdapterStandin adapter_{can_line_};
  ComfortSoftStandin comfortsoft_{comfortsoft_line_, false};
  ChildProcess program_;
  bool relaying_;
};
