#pragma once

#include "comm/kcan_comm_driver.h"
#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// The driver for 12-byte ComfortSoft telegrams at 2400 baud, even parity, two stop bits:
// the optical interface's line, and ComfortSoft's.
class KCanCS : public KCanCommDriver {
 public:
  KCanCS();
  explicit KCanCS(std::unique_ptr<SerialDevice> device);
  ~KCanCS() override;

  bool Init(const char* device_name) override;
  bool Receive(KCanFrame& frame) override;
  bool Send(const KCanFrame& frame) override;
  bool SendTelegram(const std::uint8_t telegram[12]) override;
  // True with one telegram whose sum is right in `telegram`.
  virtual bool ReceiveTelegram(std::uint8_t telegram[12]);

  std::int32_t IdleDueMs() override;

  bool CheckLeadingCR = false;  // a telegram must begin with 0x0D

 private:
  // Drops a bad leading byte, or moves a whole group of 12 characters out of the line into
  // `telegram` (true).
  bool TakeGroup(std::uint8_t telegram[12]);

  // Counts one idle call and passes its time.
  void CountIdlePoll();
  std::int32_t IdleMs() const;

  std::int32_t idle_polls_ = 0;
  // Tick count of the first idle call with a half line, while the driver waits.
  std::uint32_t idle_since_ = 0;
};

}  // namespace QUENDEL_VARIANT
