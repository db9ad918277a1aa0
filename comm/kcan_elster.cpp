#include "comm/kcan_elster.h"

#include <span>
#include <utility>

#include "protocol/build_variant.h"

inline namespace QUENDEL_VARIANT {

namespace {

// Where the window programs' requests and the console programs' requests differ.
struct RequestForm {
  // A request whose answer is not awaited succeeds once it went out (else it waits all the
  // same).
  bool returns_unless_awaited;
  // With the telegram driver, every frame carrying the request's own id is passed over
  // (else such a frame may be the answer).
  bool passes_over_own_id_on_cs;
};

constexpr RequestForm window_request_form{true, true};
constexpr RequestForm console_request_form{false, false};
constexpr RequestForm request_form = console_build ? console_request_form : window_request_form;

constexpr int try_ms = 1000;
constexpr std::int32_t multi_try_polls = 400;

// An adapter that acknowledges each sent frame hands that frame back as received: the same
// id, length and data bytes. Such a copy is never the answer, with either driver.
bool is_acknowledged_copy(const KCanFrame& frame, const KCanFrame& request) {
  return frame.id == request.id && frame.SameData(request);
}

bool passes_over(const KCanFrame& frame, const KCanFrame& request, std::uint8_t driver_kind) {
  if (is_acknowledged_copy(frame, request)) return true;
  return driver_kind == KCanServer::cs_driver && request_form.passes_over_own_id_on_cs &&
         frame.id == request.id;
}

bool answers(const KCanFrame& frame, const KCanFrame& request, std::uint8_t driver_kind) {
  if (driver_kind == KCanServer::cs_driver) return frame.len > 0;
  return frame.IsAnswerTo(request);
}

}  // namespace

KCanElster::KCanElster() : poll_fds_{FrameReadyFd()} {
  Trace = false;
  TxFrame.Clear();
  RxFrame.Clear();
}

KCanElster::~KCanElster() { EndThread(); }

bool KCanElster::Init(const char* device_name, std::uint16_t own_id) {
  Trace = false;
  OwnId = own_id;
  return KCanServer::Init(device_name);
}

void KCanElster::Sleep(int ms) { Clock().Wait(std::span(poll_fds_).subspan(1), {}, ms); }

void KCanElster::SetAbandon(std::function<bool()> abandon, std::vector<int> fds) {
  abandon_ = std::move(abandon);
  poll_fds_.assign(1, FrameReadyFd());
  poll_fds_.insert(poll_fds_.end(), fds.begin(), fds.end());
}

bool KCanElster::Abandoned() const { return abandon_ && abandon_(); }

bool KCanElster::SendFrame() {
  const bool sent = Send(TxFrame);
  if (Trace) PrintSent();
  return sent;
}

bool KCanElster::GetFrame() { return KCanServer::GetFrame(RxFrame); }

bool KCanElster::GetFrameAndPrint() {
  if (!GetFrame()) return false;
  if (Trace) PrintReceived();
  return true;
}

void KCanElster::DrainFrames() {
  while (GetFrame()) {
  }
}

void KCanElster::PrintSent() const { TxFrame.Print(); }

void KCanElster::PrintReceived() const { RxFrame.Print(); }

// Each try drains what came before it, sends TxFrame and polls for the answer; every try but
// the last takes about one second (the poll, then a pause of the rest of the second). The
// first frame that is not passed over decides the whole request.
bool KCanElster::SendRequest(std::uint32_t tries, bool wait_for_answer, std::int32_t polls) {
  const std::int32_t poll_limit = tries >= 2 ? multi_try_polls : polls;
  for (std::uint32_t attempt = 0; attempt < tries && !Abandoned(); ++attempt) {
    int pause = try_ms;
    DrainFrames();
    if (SendFrame()) {
      if (!wait_for_answer && request_form.returns_unless_awaited) return true;
      const PollOutcome outcome = PollAnswer(poll_limit);
      if (outcome != PollOutcome::silent) return outcome == PollOutcome::answer;
      // The rest of the second. Another try follows only with two tries or more, whose
      // poll limit is always multi_try_polls.
      pause = try_ms - multi_try_polls;
    }
    if (attempt + 1 < tries && !Abandoned()) Sleep(pause);
  }
  return false;
}

KCanElster::PollOutcome KCanElster::TakeWaitingFrames() {
  while (GetFrameAndPrint()) {
    if (passes_over(RxFrame, TxFrame, DriverKind)) continue;
    return answers(RxFrame, TxFrame, DriverKind) ? PollOutcome::answer : PollOutcome::no_answer;
  }
  return PollOutcome::silent;
}

// A poll stands for a look into the ring and a 1 ms sleep: the polls are poll_limit
// milliseconds, spent waiting for a frame put into the ring.
KCanElster::PollOutcome KCanElster::PollAnswer(std::int32_t poll_limit) {
  if (poll_limit <= 0 || Abandoned()) return PollOutcome::silent;
  WaitClock& clock = Clock();
  const std::int64_t deadline = clock.MonotonicMs() + poll_limit;
  for (;;) {
    const PollOutcome outcome = TakeWaitingFrames();
    if (outcome != PollOutcome::silent || Abandoned()) return outcome;
    const int left = clock.LeftMs(deadline);
    if (left == 0) return PollOutcome::silent;
    clock.Wait(poll_fds_, {}, left);
  }
}

}  // namespace QUENDEL_VARIANT
