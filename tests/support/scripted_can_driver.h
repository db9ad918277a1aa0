#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/kcan_driver.h"
#include "protocol/kcan_frame.h"

// A stand-in CAN device behind the receive thread: it records every frame sent through it and
// hands out the frames a test scripts, each from a given moment on. The moments are on the
// clock its server hands it (SetClock): the system's, or a test clock whose waits move its time
// on to the next frame due, so that a request that would poll and pause for seconds runs at
// once.
class ScriptedCanDriver : public KCanDriver {
 public:
  // What the test can still read after the server has closed and destroyed the driver.
  struct Log {
    std::atomic<int> init_calls{0};
    std::atomic<int> close_calls{0};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> closed_before_destroyed{false};
    std::atomic<bool> closed_while_receiving{false};
    std::atomic<bool> received_after_close{false};
    // Called at each Close, so that a test can look at the driver's owner at that moment.
    std::function<void()> on_close;
  };

  // Frames that answer one sent frame.
  using Responder = std::function<std::vector<KCanFrame>(const KCanFrame& sent)>;

  explicit ScriptedCanDriver(std::shared_ptr<Log> log = std::make_shared<Log>());
  ~ScriptedCanDriver() override;

  // Stores the name as every driver does; the device opens unless the test said otherwise.
  bool Init(const char* device_name) override;
  std::int32_t Close() override;
  bool IsOpen() override;
  // A due frame, else (like the real drivers) a pause of about 1 ms and false.
  bool Receive(KCanFrame& frame) override;
  std::int32_t Spare() override { return 0; }
  bool Send(const KCanFrame& frame) override;
  // Its moments count from the time it is given the clock.
  void SetClock(WaitClock& clock) override;

  // The script.
  void SetOpensOnInit(bool opens) { opens_on_init_ = opens; }
  // The next `count` sends fail (nothing is recorded or answered for them).
  void FailSends(int count);
  // A sent frame with the id, length and data bytes of `request` is answered with `answer`
  // after delay_ms.
  void Answer(const KCanFrame& request, const KCanFrame& answer, int delay_ms);
  // Every sent frame is answered by the responder's frames after delay_ms.
  void SetResponder(Responder responder, int delay_ms);
  // Hands each sent frame back after delay_ms, as an adapter that acknowledges it does.
  void SetAcknowledge(bool on, int delay_ms = 0);
  // A frame that arrives by itself after delay_ms.
  void Inject(const KCanFrame& frame, int delay_ms = 0);
  // Receive fills a new frame on every call, at once (load tests).
  void SetFlood(bool on) { flood_ = on; }

  // What happened.
  std::vector<KCanFrame> Sent() const;
  std::int64_t Produced() const { return produced_; }
  const std::shared_ptr<Log>& log() const { return log_; }

  // Milliseconds on the clock since the driver was given it.
  std::int64_t Now() const;
  // Milliseconds until the next scripted frame falls due (0 when one is due), -1 when none is
  // ahead.
  int MsToNextFrame() const;
  // Waits (at most timeout_ms) until every frame due by now has been received and the receive
  // thread has come back for the next one, so the frame is in the server's ring.
  bool WaitSettled(int timeout_ms = 2000);

 private:
  struct Pending {
    std::int64_t due;
    KCanFrame frame;
  };
  struct Rule {
    KCanFrame request;
    KCanFrame answer;
    int delay_ms;
  };

  void Schedule(const KCanFrame& frame, std::int64_t due);  // caller holds mutex_
  bool FrameDue() const;                                    // caller holds mutex_
  std::int64_t NowLocked() const;

  std::shared_ptr<Log> log_;
  std::atomic<WaitClock*> clock_{&system_wait_clock()};
  std::atomic<std::uint32_t> start_tick_{0};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Pending> pending_;
  std::vector<KCanFrame> sent_;
  std::vector<Rule> rules_;
  Responder responder_;
  int responder_delay_ms_ = 0;
  bool acknowledge_ = false;
  int acknowledge_delay_ms_ = 0;
  int failing_sends_ = 0;
  bool handed_out_ = false;  // a frame left Receive and may not be in the ring yet

  std::atomic<bool> opens_on_init_{true};
  std::atomic<bool> open_{false};
  std::atomic<bool> flood_{false};
  std::atomic<bool> in_receive_{false};
  std::atomic<std::int64_t> produced_{0};
};
