#include "tools/frameferry/frameferry_run.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "comm/kcan_cs.h"
#include "comm/kcan_elster.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"
#include "protocol/cs_telegram.h"
#include "protocol/day_time.h"
#include "protocol/scan_table.h"
#include "tools/frameferry/frame_relay.h"

namespace {

constexpr std::uint16_t own_can_id = 0x700;

void print_banner() {
  std::printf("frameferry\n");
  std::printf("CAN bus relay to ComfortSoft\n");
  std::printf("\n");
}

const char* stored_device_name(const KCanServer& can_side) {
  const KCanDriver* driver = can_side.Driver();
  return driver ? driver->DeviceName : "";
}

// The CAN side's receive thread ends on its own when its device goes away; an idle relay
// looks at that this often.
constexpr int idle_look_ms = 500;

constexpr int after_query_ms = 1000;

// The start-up (the device-code query and the second after it) ends early, as the relay does,
// at a stop or when a device goes away. The CAN side's receive thread ends with its device;
// ComfortSoft's port, whose bytes wait unread for the relay, is looked at for a hang-up.
class StartUpEnd {
 public:
  StartUpEnd(KCanElster& can_side, KCanCS& comfortsoft, bool print_only)
      : can_side_(can_side), comfortsoft_(comfortsoft), print_only_(print_only) {}

  bool Reached() const {
    return stop_signal_received() || can_side_.Terminated() ||
           (!print_only_ && !comfortsoft_.StillThere());
  }
  // Readable when it is reached by a device gone (the system clock's waits end at a stop by
  // themselves).
  std::vector<int> Fds() const {
    return {can_side_.TerminateFd(), print_only_ ? -1 : comfortsoft_.HangUpFd()};
  }

 private:
  KCanElster& can_side_;
  KCanCS& comfortsoft_;
  bool print_only_;
};

// A pause that the start-up's end cuts short.
void pause_until_end(WaitClock& clock, const StartUpEnd& end, int ms) {
  if (!end.Reached()) clock.Wait(end.Fds(), {}, ms);
}

// After a pass: one that found work (a frame forwarded or still in the ring, a telegram taken
// or half received) is paced at 1 ms; an idle one, which read ComfortSoft's port
// empty, waits for a frame put into the ring, a byte from ComfortSoft or a stop.
void wait_for_next_pass(WaitClock& clock, KCanElster& can_side, KCanCS& comfortsoft,
                        bool print_only, bool worked) {
  const int ring = can_side.FrameReadyFd();
  if (worked || clock.Readable(ring) || (!print_only && comfortsoft.LineLength() > 0)) {
    clock.Sleep(1);
  } else {
    const int inputs[] = {ring, print_only ? -1 : comfortsoft.InputFd()};
    clock.Wait(inputs, {}, idle_look_ms);
  }
}

void relay_until_stopped(WaitClock& clock, KCanElster& can_side, KCanCS& comfortsoft,
                         const FrameferryArgs& args, bool print_only) {
  FrameRelay relay(can_side, comfortsoft, args.trace, print_only);
  // The CAN side's thread ends when its device goes away; ComfortSoft's port counts as
  // closed once its device is gone.
  while (!can_side.Terminated() && (print_only || comfortsoft.IsOpen()) &&
         !stop_signal_received()) {
    const bool worked = relay.Pass();
    wait_for_next_pass(clock, can_side, comfortsoft, print_only, worked);
  }
}

}  // namespace

int run_frameferry(const FrameferryArgs& args, WaitClock& clock) {
  print_banner();

  auto can_side = std::make_unique<KCanElster>();
  if (args.cs_com) can_side->DriverKind = KCanServer::cs_driver;
  // No driver exists yet, so this sets the server's flag alone; Init clears it again and it
  // is set anew once the CAN side is open.
  can_side->SetTrace(args.trace);

  if (args.has_kennwort) scan_kennwort = args.kennwort;
  if (!args.valid) {
    std::printf("%s", frameferry_usage);
    return -1;
  }

  auto comfortsoft = std::make_unique<KCanCS>();
  const bool print_only = args.serial_device == frameferry_stdout_device;

  if (!print_only && !comfortsoft->Init(args.serial_device.c_str())) {
    std::printf("seral device \"%s\" not connected\n", args.serial_device.c_str());
    can_side->Stop();
    return -1;
  }
  if (!can_side->Init(args.can_device.c_str(), own_can_id)) {
    std::printf("device \"%s\" not connected\n", stored_device_name(*can_side));
    can_side->Stop();
    return -1;
  }
  comfortsoft->CheckLeadingCR = true;
  can_side->Trace = args.trace;

  can_side->Resume();
  // The query asks as ComfortSoft would.
  can_side->OwnId = comfortsoft_id;
  // On a silent bus the query takes some 24 s; a stop or a device gone ends it at once.
  const StartUpEnd start_up_end(*can_side, *comfortsoft, print_only);
  can_side->SetAbandon([&start_up_end] { return start_up_end.Reached(); }, start_up_end.Fds());
  if (can_side->QueryKennwort() && args.trace) std::printf("CS-Id: %4.4x\n", scan_kennwort);
  pause_until_end(clock, start_up_end, after_query_ms);

  relay_until_stopped(clock, *can_side, *comfortsoft, args, print_only);

  can_side->Stop();
  comfortsoft.reset();  // closes ComfortSoft's port
  can_side.reset();     // closes the CAN side
  // Without a stop, the relay ended because a device went away.
  return stop_signal_received() ? 0 : -1;
}
