#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "comm/kcan_driver.h"
#include "comm/kcritical_section.h"
#include "comm/kthread.h"
#include "platform/wait_clock.h"
#include "protocol/build_variant.h"
#include "protocol/kcan_frame.h"

inline namespace QUENDEL_VARIANT {

// The receive thread of the CAN side: owns one driver, reads frame after frame from it,
// numbers each and keeps it in a ring of 10240 frames for another thread to take.
class KCanServer : public KThread {
 public:
  KCanServer();
  ~KCanServer() override;

  // Only the first call does anything: creates the driver by DriverKind (cs_driver KCanCS, else
  // KCan232), copies Simulation into it and opens the device.
  bool Init(const char* device_name);
  bool Send(const KCanFrame& frame);
  // The oldest unread frame; false with `out` unchanged when the ring is empty.
  bool GetFrame(KCanFrame& out);
  // Readable while the ring holds unread frames, for a thread that waits for the next one.
  int FrameReadyFd() const { return frame_ready_.fd(); }
  void Stop();
  // Sets Trace, and the driver's trace flag when there is a driver.
  void SetTrace(bool on);

  // Hands in the driver that Init would create (tests put one on a scripted device here);
  // DriverKind tells which kind it is.
  void SetDriver(std::unique_ptr<KCanDriver> driver);
  KCanDriver* Driver() const { return driver_.get(); }
  // Where the server, its requests and its driver read the time and wait (system_wait_clock
  // unless a test hands in one); set before Resume.
  void SetClock(WaitClock& clock);
  WaitClock& Clock() const { return *clock_; }

  static constexpr std::int32_t ring_size = 10240;

  bool Trace = false;
  // The values of DriverKind.
  enum DriverKinds : std::uint8_t { no_driver = 0, can232_driver = 1, cs_driver = 2 };
  std::uint8_t DriverKind = no_driver;
  bool Simulation = false;

 protected:
  void Execute() override;
  void PutFrame(const KCanFrame& frame);
  static std::int32_t NextIndex(std::int32_t index);
  // Ends a running receive thread (Terminate, WaitFor); each destructor calls it first,
  // before any member that the thread may use goes away.
  void EndThread();

 private:
  std::uint32_t frame_counter_ = 0;
  bool initialised_ = false;
  std::unique_ptr<KCriticalSection> lock_;
  std::atomic<std::int32_t> write_index_{0};
  std::atomic<std::int32_t> read_index_{0};
  std::unique_ptr<KCanFrame[]> ring_;
  std::unique_ptr<KCanDriver> driver_;
  WaitClock* clock_ = &system_wait_clock();
  // Signalled when the ring turns non-empty, cleared when it is emptied (under the ring lock).
  WakeEvent frame_ready_;
};

}  // namespace QUENDEL_VARIANT
