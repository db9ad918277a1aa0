#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "comm/kcan_server.h"
#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

// The receive thread with a request-and-answer layer: a request put into TxFrame is sent
// and its answer awaited in the ring, then left in RxFrame.
class KCanElster : public KCanServer {
 public:
  KCanElster();
  ~KCanElster() override;

  // Clears Trace, stores the own id, then KCanServer::Init.
  bool Init(const char* device_name, std::uint16_t own_id);

  bool SendFrame();
  bool GetFrame();
  bool GetFrameAndPrint();
  void DrainFrames();
  void PrintSent() const;
  void PrintReceived() const;

  // Sends TxFrame up to `tries` times and waits for its answer (see kcan_elster.cpp).
  bool SendRequest(std::uint32_t tries, bool wait_for_answer, std::int32_t polls);

  // Queries of the CAN bus relay.
  void SetReadRequest(std::uint16_t receiver, std::uint16_t index);
  bool GetValue(std::uint16_t receiver, std::uint16_t index, std::uint16_t& value);
  bool QueryKennwortRow(std::uint16_t receiver, std::uint16_t index, std::uint16_t& code);
  bool QueryKennwort();

  // The adapter simulator: opens the adapter link as a simulating SLCAN driver and runs the
  // receive thread; each step answers at most one received frame from the scan table.
  bool StartSimulation(const char* device, bool trace);
  bool SimulateStep();

  // Requests and queries give up (false) as soon as `abandon` says so, also in the middle of
  // a wait: a program's stop or a device gone during its start-up query. Each of `fds` turns
  // readable when it does and so ends the answer poll and the pause between tries at once
  // (the system clock's waits end at a stop by themselves).
  void SetAbandon(std::function<bool()> abandon, std::vector<int> fds = {});

  std::uint16_t OwnId = 0x700;
  KCanFrame TxFrame;
  KCanFrame RxFrame;

 private:
  enum class PollOutcome { answer, no_answer, silent };
  // Polls the ring for the answer to TxFrame; silent when no frame decided.
  PollOutcome PollAnswer(std::int32_t poll_limit);
  // The first frame not passed over decides; silent when the ring ran empty first.
  PollOutcome TakeWaitingFrames();
  // The pause between tries: a wait that the abandon descriptors end.
  void Sleep(int ms);
  bool Abandoned() const;

  std::function<bool()> abandon_;
  // The answer poll's descriptors: the ring's first, then the abandon descriptors, which the
  // pause waits on alone.
  std::vector<int> poll_fds_;
};

}  // namespace QUENDEL_VARIANT
