#include "tools/busmimic/busmimic_run.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "comm/kcan_elster.h"
#include "platform/stop_signal.h"
#include "platform/wait_clock.h"
#include "protocol/day_time.h"
#include "protocol/scan_table.h"
#include "tools/busmimic/file_helpers.h"
#include "tools/busmimic/kcan_log_file.h"
#include "tools/busmimic/log_replay.h"
#include "tools/busmimic/scan_update.h"

namespace {

void print_banner() {
  std::printf("busmimic\n");
  std::printf("SLCAN adapter simulator: answers from the scan table, replays a frame log\n");
  std::printf("\n");
}

void print_usage() {
  std::printf(
      "\nusage:\n  busmimic <com dev> [ <scan table name> ] [ <log file name>] [ \"trace\" ]\n\n"
      "example: busmimic com3 ..\\scan_data.inc \n\n");
}

bool names_log_file(const char* name) { return strcasecmp(file_extension(name), ".log") == 0; }

// Loads what the arguments name; false when anything named did not load. The log is read
// also after a scan table that failed, so that both are reported.
bool load_tables(const BusmimicArguments& arguments, KCanLogFile& log) {
  bool loaded = true;
  if (arguments.scan_table != nullptr) {
    loaded = load_scan_table(arguments.scan_table);
    std::printf(loaded ? "\nscan table \"%s\" loaded\n" : "\nscan table \"%s\" not loaded\n",
                arguments.scan_table);
  } else {
    build_scan_index();
  }
  if (arguments.log_file != nullptr && !log.LoadFromFile(arguments.log_file)) loaded = false;
  return loaded;
}

std::uint32_t now_ms_of_day() {
  std::uint32_t day = 0;
  std::uint32_t ms = 0;
  return now_day_ms(day, ms);
}

// The receive thread ends on its own when the adapter's port goes away; an idle loop looks
// at that this often. A wait for the next logged frame is cut as short, so that a clock set
// forward or back is followed soon.
constexpr int idle_look_ms = 500;

// Sends the logged frame that has fallen due, if any, and keeps its value in the table.
// Gives whether one fell due (sent or consumed).
bool replay_due_frame(KCanElster& client, LogReplay& replay, bool trace) {
  const std::uint32_t now = now_ms_of_day();
  const KCanFrame* due = replay.TakeDue(now);
  if (due != nullptr) {
    client.TxFrame = *due;
    if (!is_replay_skipped(*due)) {
      if (trace) client.PrintSent();
      client.Send(client.TxFrame);
      update_scan_value(client.TxFrame);
    }
  }
  replay.RewindAfterMidnight(now);
  return due != nullptr;
}

// After a pass: one that found work (a frame still in the ring, a logged frame played) is
// paced at 1 ms; an idle one waits for a frame put into the ring, a stop, or the
// next moment the replay can act.
void wait_for_next_pass(WaitClock& clock, KCanElster& client, const LogReplay* replay,
                        bool replayed) {
  const int ring = client.FrameReadyFd();
  if (replayed || clock.Readable(ring)) {
    clock.Sleep(1);
    return;
  }
  std::uint32_t wait = idle_look_ms;
  if (replay != nullptr) wait = std::min(wait, replay->MsUntilDue(now_ms_of_day()));
  clock.Wait({&ring, 1}, {}, static_cast<int>(wait));
}

}  // namespace

BusmimicArguments parse_busmimic_arguments(int argc, const char* const argv[]) {
  BusmimicArguments arguments;
  int count = argc;
  if (count >= 2 && std::strcmp(argv[count - 1], "trace") == 0) {
    arguments.trace = true;
    --count;
  }
  if (count < 2 || count > 4) {
    arguments.usage_error = true;
    return arguments;
  }
  arguments.device = argv[1];
  if (count >= 3) {
    const bool second_is_log = names_log_file(argv[2]);
    if (count == 4 && second_is_log) {
      arguments.usage_error = true;
      return arguments;
    }
    (second_is_log ? arguments.log_file : arguments.scan_table) = argv[2];
    if (count == 4) arguments.log_file = argv[3];
  }
  return arguments;
}

int run_busmimic(const BusmimicArguments& arguments, WaitClock& clock) {
  print_banner();
  auto client = std::make_unique<KCanElster>();
  auto log = std::make_unique<KCanLogFile>();
  if (arguments.usage_error || !load_tables(arguments, *log)) {
    print_usage();
    return -1;
  }

  LogReplay replay(log->Frames(), log->Count());
  const bool replaying = log->Count() > 0;
  if (replaying) replay.Start(now_ms_of_day());

  if (!client->StartSimulation(arguments.device, arguments.trace)) return -1;
  while (client->SimulateStep() && !stop_signal_received()) {
    const bool replayed = replaying && replay_due_frame(*client, replay, arguments.trace);
    wait_for_next_pass(clock, *client, replaying ? &replay : nullptr, replayed);
  }
  client->Stop();
  // Without a stop, the receive thread ended because the adapter's port went away.
  return stop_signal_received() ? 0 : -1;
}
