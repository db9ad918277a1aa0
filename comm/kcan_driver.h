#pragma once

#include <cstdint>

#include "platform/wait_clock.h"
#include "protocol/kcan_frame.h"

// How the receive thread reaches a CAN device without knowing what it is: open, read one
// frame, write one frame (or one raw telegram), close.
class KCanDriver {
 public:
  KCanDriver() = default;
  virtual ~KCanDriver() = default;
  KCanDriver(const KCanDriver&) = delete;
  KCanDriver& operator=(const KCanDriver&) = delete;

  // Stores the name (a leading C, O, M each lowered by itself) and tells whether the file
  // system knows it; false for a name that is missing, empty or over 127 characters.
  virtual bool Init(const char* device_name);
  virtual std::int32_t Close() = 0;
  virtual bool IsOpen() = 0;
  // True when `frame` was filled with one received frame.
  virtual bool Receive(KCanFrame& frame) = 0;
  virtual std::int32_t Spare() = 0;
  virtual bool Send(const KCanFrame& frame);
  virtual bool SendTelegram(const std::uint8_t telegram[12]);

  // How Receive passes the time when nothing is waiting.
  enum class IdleMode : std::uint8_t {
    sleep,  // a pause of about 1 ms, for a caller that polls
    wait,   // waits for input on the device, for wake_fd, or for the line's next time rule
    none,   // returns at once: the caller waits for input itself
  };
  // A driver without a descriptor to wait on keeps pausing.
  virtual void SetIdleMode(IdleMode mode, int wake_fd = -1);
  // Where the driver reads the time and waits (system_wait_clock unless a test hands in one).
  virtual void SetClock(WaitClock& clock);

  char DeviceName[128] = {};
  bool Simulation = false;  // the driver plays the device instead of talking to it
  bool Trace = false;       // with Simulation: print each frame sent and received
};
