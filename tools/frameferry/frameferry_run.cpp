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
#include "tools/frameferry/run_end.h"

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

// An idle relay's wait ends early for its input or the run's end; it looks around at least
// this often all the same.
constexpr int idle_look_ms = 500;

constexpr int after_query_ms = 1000;

// A pause that the run's end cuts short.
void pause_until_end(WaitClock& clock, const RunEnd& end, int ms) {
  if (!end.Reached()) clock.Wait(end.Fds(), {}, ms);
}

// After a pass: one that found work (a frame forwarded or still in the ring, a telegram taken
// or half received) is paced at 1 ms; an idle one, which read ComfortSoft's port
// empty, waits for a frame put into the ring, a byte from ComfortSoft or the run's end.
void wait_for_next_pass(WaitClock& clock, KCanElster& can_side, KCanCS& comfortsoft,
                        bool print_only, const RunEnd& end, bool worked) {
  const int ring = can_side.FrameReadyFd();
  if (worked || clock.Readable(ring) || (!print_only && comfortsoft.LineLength() > 0)) {
    clock.Sleep(1);
  } else {
    std::vector<int> wakes = end.Fds();
    wakes.push_back(ring);
    wakes.push_back(print_only ? -1 : comfortsoft.InputFd());
    clock.Wait(wakes, {}, idle_look_ms);
  }
}

void relay_until_end(WaitClock& clock, KCanElster& can_side, KCanCS& comfortsoft,
                     const FrameferryArgs& args, bool print_only, const RunEnd& end) {
  FrameRelay relay(can_side, comfortsoft, args.trace, print_only);
  while (!end.Reached()) {
    const bool worked = relay.Pass();
    wait_for_next_pass(clock, can_side, comfortsoft, print_only, end, worked);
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
  const RunEnd run_end(*can_side, *comfortsoft, print_only);
  can_side->SetAbandon([&run_end] { return run_end.Reached(); }, run_end.Fds());
  if (can_side->QueryKennwort() && args.trace) std::printf("CS-Id: %4.4x\n", scan_kennwort);
  pause_until_end(clock, run_end, after_query_ms);

  relay_until_end(clock, *can_side, *comfortsoft, args, print_only, run_end);

  can_side->Stop();
  comfortsoft.reset();  // closes ComfortSoft's port
  can_side.reset();     // closes the CAN side
  // Without a stop, the relay ended because a device went away.
  return stop_signal_received() ? 0 : -1;
}
