#pragma once

#include "comm/kcan_comm_driver.h"
#include "comm/kcritical_section.h"
#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// The driver for SLCAN adapters (CAN232, USBtin) at 115200 baud: sets the adapter up,
// turns frame lines into frames and frames into lines, and hands the last sent frame back
// when the adapter acknowledges it. With Simulation it plays the adapter instead.
class KCan232 : public KCanCommDriver {
 public:
  KCan232();
  explicit KCan232(std::unique_ptr<SerialDevice> device);
  ~KCan232() override;

  bool Init(const char* device_name) override;
  bool Receive(KCanFrame& frame) override;
  bool Send(const KCanFrame& frame) override;
  bool SendTelegram(const std::uint8_t telegram[12]) override;

 private:
  // Plays the adapter's answer to a version query (simulation only).
  void AnswerVersion();
  // A frame line never holds a 'z' or 'Z': while a send waits for its acknowledgement, one
  // ends whatever half line stands (a frame line that the adapter began and never finished)
  // and starts the acknowledgement's line. Otherwise it stays an ordinary character.
  void TakeAcknowledgementLetter(char c);
  // Handles a line ended by CR: true when it gave a frame (an acknowledged send or a
  // received frame line); the line is cleared either way.
  bool TakeLine(KCanFrame& frame);

  KCanFrame last_sent_;
  bool awaiting_ack_ = false;
  KCriticalSection write_lock_;
};

}  // namespace QUENDEL_VARIANT
