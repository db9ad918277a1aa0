#pragma once

#include <cstdint>

// The ring of monitor codes that a serial port keeps between two renderer passes. It holds
// at most 1023 codes (head = tail is empty); a store into a full ring drops the oldest code.
// Storing is a few integer operations: no allocation, no formatting, no drawing.
struct MonitorRing {
  static constexpr std::int32_t slot_count = 1024;

  // Stores the code; true when it is the only one now (the ring was empty), so that the
  // renderer has something to wait for.
  bool Put(std::uint32_t code) {
    const bool was_empty = MonitorHead == MonitorTail;
    std::int32_t next = (MonitorHead + 1) % slot_count;
    if (next == MonitorTail) Get();
    MonitorBuffer[MonitorHead] = static_cast<std::int32_t>(code);
    MonitorHead = next;
    return was_empty;
  }

  bool Empty() const { return MonitorHead == MonitorTail; }

  // The oldest code, or 0 when the ring is empty.
  std::uint32_t Get() {
    if (MonitorHead == MonitorTail) return 0;
    auto code = static_cast<std::uint32_t>(MonitorBuffer[MonitorTail]);
    MonitorTail = (MonitorTail + 1) % slot_count;
    return code;
  }

  std::int32_t MonitorBuffer[slot_count] = {};
  std::int32_t MonitorHead = 0;  // slot of the next code
  std::int32_t MonitorTail = 0;  // oldest code not yet shown
};
