#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "comm/kcan_elster.h"
#include "protocol/kcan_frame.h"
#include "tests/support/scripted_can_driver.h"

// A KCanElster on a scripted driver with its receive thread running. On virtual time the
// request's polls and pauses only move the driver's clock (and wait until what became due is
// in the ring), so a request that would wait seconds runs at once; `sleeps` lists them.
struct ScriptedElster {
  static constexpr std::uint16_t own_id = 0x680;

  explicit ScriptedElster(std::uint8_t driver_kind = 1, bool virtual_time = true) {
    auto owned = std::make_unique<ScriptedCanDriver>(log, virtual_time);
    driver = owned.get();
    elster.DriverKind = driver_kind;
    elster.SetDriver(std::move(owned));
    elster.Init("COM1", own_id);
    if (virtual_time) {
      elster.SetSleep([this](int ms) {
        sleeps.push_back(ms);
        driver->Advance(ms);
        driver->WaitSettled();
      });
    }
    elster.Resume();
  }
  ~ScriptedElster() { elster.Stop(); }

  // The 1 ms sleeps of the answer polls, and the pauses between tries, in order.
  int PollCount() const { return static_cast<int>(std::count(sleeps.begin(), sleeps.end(), 1)); }
  std::vector<int> Pauses() const {
    std::vector<int> pauses;
    for (int ms : sleeps) {
      if (ms != 1) pauses.push_back(ms);
    }
    return pauses;
  }

  std::shared_ptr<ScriptedCanDriver::Log> log = std::make_shared<ScriptedCanDriver::Log>();
  ScriptedCanDriver* driver = nullptr;  // owned by elster
  std::vector<int> sleeps;
  KCanElster elster;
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
