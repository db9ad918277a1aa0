#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/kcan_elster.h"
#include "protocol/kcan_frame.h"
#include "tests/support/scripted_can_driver.h"
#include "tests/support/test_clock.h"

// A KCanElster on a scripted driver with its receive thread running. On virtual time the
// request waits on a test clock that moves on to the next scripted frame, or by the whole wait
// when none falls due in it, so a request that would wait seconds runs at once through the
// same waits as on the system's clock; `clock` records them.
struct ScriptedElster {
  static constexpr std::uint16_t own_id = 0x680;

  explicit ScriptedElster(std::uint8_t driver_kind = 1, bool virtual_time = true) {
    auto owned = std::make_unique<ScriptedCanDriver>(log);
    driver = owned.get();
    elster.DriverKind = driver_kind;
    elster.SetDriver(std::move(owned));
    if (virtual_time) {
      clock.SetScript(
          {[this] { return driver->MsToNextFrame(); }, [this] { driver->WaitSettled(); }});
      elster.SetClock(clock);
    }
    elster.Init("COM1", own_id);
    elster.Resume();
  }
  // The stopped thread settles nothing more: Stop's pause passes plainly.
  ~ScriptedElster() {
    clock.SetScript({});
    elster.Stop();
  }

  // The milliseconds spent waiting for an answer in the ring, over all answer polls.
  int PollCount() const {
    int polled = 0;
    for (const TestClock::WaitRecord& wait : clock.Waits()) {
      if (WatchesRing(wait)) polled += wait.waited_ms;
    }
    return polled;
  }
  // The pauses between tries, in order.
  std::vector<int> Pauses() const {
    std::vector<int> pauses;
    for (const TestClock::WaitRecord& wait : clock.Waits()) {
      if (!WatchesRing(wait)) pauses.push_back(wait.waited_ms);
    }
    return pauses;
  }
  // Both in order: "poll <ms>" for the time of one answer poll, "pause <ms>" for a pause.
  std::vector<std::string> Timeline() const {
    std::vector<std::string> steps;
    bool polling = false;
    int polled = 0;
    const auto end_poll = [&] {
      if (polling) steps.push_back("poll " + std::to_string(polled));
      polling = false;
      polled = 0;
    };
    for (const TestClock::WaitRecord& wait : clock.Waits()) {
      if (WatchesRing(wait)) {
        polling = true;
        polled += wait.waited_ms;
      } else {
        end_poll();
        steps.push_back("pause " + std::to_string(wait.waited_ms));
      }
    }
    end_poll();
    return steps;
  }
  bool NothingWaited() const { return clock.Waits().empty(); }

  std::shared_ptr<ScriptedCanDriver::Log> log = std::make_shared<ScriptedCanDriver::Log>();
  ScriptedCanDriver* driver = nullptr;  // owned by elster
  TestClock clock;
  KCanElster elster;

 private:
  bool WatchesRing(const TestClock::WaitRecord& wait) const {
    return std::find(wait.fds.begin(), wait.fds.end(), elster.FrameReadyFd()) != wait.fds.end();
  }
};

// The long-form read request of `index` from `sender` to `receiver`.
inline KCanFrame ElsterRead(std::uint16_t sender, std::uint16_t receiver, std::uint16_t index) {
  KCanFrame frame;
  frame.InitElsterRead(sender, receiver, index);
  return frame;
}

// The answer of `responder` to such a request from `asker`: the response to the asker's
// group with the value (length 7), or only the index when `len` is 5.
inline KCanFrame ElsterAnswer(std::uint16_t responder, std::uint16_t asker, std::uint16_t index,
                              std::uint16_t value, int len = 7) {
  KCanFrame frame;
  frame.id = responder;
  frame.len = len;
  frame.data[0] = static_cast<std::uint8_t>((((asker >> 7) & 0x0F) << 4) | 2);
  frame.data[1] = static_cast<std::uint8_t>(asker & 0x7F);
  frame.data[2] = 0xFA;
  frame.data[3] = static_cast<std::uint8_t>(index >> 8);
  frame.data[4] = static_cast<std::uint8_t>(index & 0xFF);
  frame.data[5] = static_cast<std::uint8_t>(value >> 8);
  frame.data[6] = static_cast<std::uint8_t>(value & 0xFF);
  return frame;
}

inline bool SameFrame(const KCanFrame& a, const KCanFrame& b) {
  return a.id == b.id && a.SameData(b);
}
