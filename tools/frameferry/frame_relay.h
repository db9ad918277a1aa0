#pragma once

#include <cstdint>

#include "comm/kcan_cs.h"
#include "comm/kcan_server.h"
#include "protocol/kcan_frame.h"

// What frameferry does with a telegram from ComfortSoft.
enum class ComfortSoftRequest {
  identification,  // answered at once with the device code
  read,            // goes onto the CAN side; the answer comes back as a received frame
  other,           // answered with the failed acknowledgement
};

// Narrower than cs_classify: a read is type 1 to a receiver below 16 that names the long
// index (0xFA) or a receiver group other than 0.
ComfortSoftRequest comfortsoft_request_kind(const std::uint8_t telegram[12]);

// The ok acknowledgement carrying the device code in bytes 8 and 9.
void cs_ack_kennwort(std::uint8_t telegram[12], std::uint16_t kennwort);

// One pass of the relay between the CAN side's frame ring and ComfortSoft's port: at most one
// frame out of the ring to ComfortSoft (or printed), then at most one telegram from
// ComfortSoft handled. The frame and the telegram buffer serve both directions.
class FrameRelay {
 public:
  FrameRelay(KCanServer& can_side, KCanCS& comfortsoft, bool trace, bool print_only);

  // True when the pass found work: a frame came out of the ring or a telegram was taken
  // (more may wait in the port's read buffer).
  bool Pass();
  // Step one alone: true when a frame came out of the ring.
  bool ForwardFrame();
  // Step two alone: true when a telegram from ComfortSoft was taken.
  bool HandleTelegram();

 private:
  void PrintTelegram() const;

  KCanServer& can_side_;
  KCanCS& comfortsoft_;
  bool trace_;
  bool print_only_;
  KCanFrame frame_;
  std::uint8_t telegram_[12] = {};
};
