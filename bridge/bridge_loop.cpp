#include "bridge/bridge_loop.h"

#include <cstdio>
#include <optional>

#include "bridge/build_policy.h"
#include "bridge/cts_watch.h"
#include "bridge/device_code.h"
#include "bridge/device_side.h"
#include "bridge/forward_pass_rules.h"
#include "bridge/loop_wait.h"
#include "bridge/telegram_assembler.h"
#include "bridge/telegram_log.h"
#include "protocol/cs_classify.h"
#include "protocol/cs_telegram.h"
#include "protocol/elster_table.h"

inline namespace QUENDEL_VARIANT {

namespace {

// A break alone: the line-error result with only the break bit.
constexpr std::int32_t break_result = read_line_error | CE_BREAK;
constexpr std::int32_t forwarded_break_ms = 20;
// The most results a loop takes from one port before it lets the window run: one read
// buffer's worth.
constexpr int results_per_slice = 100;

bool loop_may_run() { return port_is_open(*cs_port) && !stop_asked(); }

void print_dump_line(const char* head, const KCanFrame& frame, bool with_log) {
  char dump[256];
  frame.Format(dump, sizeof dump);
  char line[300];
  std::snprintf(line, sizeof line, "%s%s", head, dump);
  print_bridge_line(line, with_log);
}

// The telegram's class, with both write forms counted as one.
int classify_request(const std::uint8_t request[12], bool valid) {
  const int kind = valid && request[0] == comfortsoft_group ? cs_classify(request) : cs_invalid;
  return kind == cs_write_short ? cs_write_long : kind;
}

void print_request_line(const std::uint8_t request[12], const KCanFrame& frame, int kind,
                        const BridgeFilters& filters) {
  if (kind == cs_invalid) return;
  // A write that goes to the heat pump is always shown.
  if (filters.CanTelegram || (kind == cs_write_long && !filters.NotChange)) {
    print_dump_line("send: ", frame, true);
  } else if (filters.CS_Telegram) {
    log_send_cs(request);
  }
}

void reply_local(bool ok, const BridgeFilters& filters) {
  std::uint8_t answer[12];
  cs_ack(answer, ok);
  reply_to_cs(answer, filters.RecvCS);
}

void print_write_result(const KCanFrame& request_frame, const std::uint8_t answer[12]) {
  char text[elster_frame_text_size];
  format_elster_frame(request_frame, text, sizeof text);
  char line[160];
  std::snprintf(line, sizeof line, "Elster (sent %s) %3.3x.%4.4x.%4.4x: %s\n",
                answer[0] == cs_ack_ok_byte ? "ok" : "failed", request_frame.GetReceiverId(),
                request_frame.GetElsterIndex(), request_frame.GetElsterValue(), text);
  print_bridge_line(line, true);
}

void print_answer_line(const std::uint8_t answer[12], const KCanFrame& answer_frame,
                       bool answer_is_frame) {
  if (answer_is_frame) {
    print_dump_line("recv: ", answer_frame, false);
    return;
  }
  char hex[2 * cs_telegram_size + 1];
  cs_to_hex(answer, hex);
  std::printf("recv: %s\n", hex);
}

// A request the bridge does not answer itself: through the device side and back.
void pass_to_device(const std::uint8_t request[12], const KCanFrame& request_frame, int kind,
                    const BridgeFilters& filters) {
  // A side that reports success without filling the answer (the forwarding side) leaves
  // zeros here, not stack garbage.
  std::uint8_t answer[12] = {};
  if (!transfer_request(request, answer)) return;
  log_cs_bytes(false, answer);

  KCanFrame answer_frame;
  const bool answer_is_frame = cs_to_frame(answer, answer_frame);
  bool forced_raw_print = false;
  if (filters.UseElsterTable && kind == cs_write_long) {
    print_write_result(request_frame, answer);
  } else if (filters.UseElsterTable) {
    if (answer_is_frame) {
      print_elster_cs(answer);
    } else if (answer[0] != cs_ack_failed_byte && answer[0] != cs_ack_ok_byte &&
               !filters.RecvTelegram) {
      // Neither a frame nor an acknowledgement: always shown.
      forced_raw_print = true;
    }
  }
  if (filters.RecvTelegram || forced_raw_print) {
    print_answer_line(answer, answer_frame, answer_is_frame);
  }
  int bucket = 0;
  if (cs_is_device_id_read(request, bucket) && answer[0] == cs_ack_failed_byte) {
    ++device_id_failures[bucket];
  }
  reply_to_cs(answer, filters.RecvCS);
}

// Reads until nothing waits; in Simulation every result goes back as one byte. The window
// runs after every slice of reads, and an echo waits for room instead of blocking in its
// write, so that a peer that writes on and does not read cannot hold the window; a stop ends
// the drain.
void drain_cs_port(WaitClock& clock) {
  const bool echoes = device_side == dsSimulation;
  for (;;) {
    for (int taken = 0; taken < results_per_slice; ++taken) {
      if (echoes && !port_can_take(clock, *cs_port)) {
        wait_for_room(clock, *cs_port);
        break;
      }
      const std::int32_t result = cs_port->ReadFromCOM();
      if (result == read_nothing_waiting) return;
      if (echoes) cs_port->WriteToCOM(static_cast<std::uint8_t>(result));
    }
    process_messages();
    if (!loop_may_run()) return;
  }
}

void run_request_answer(const BridgeFilters& filters, WaitClock& clock) {
  drain_cs_port(clock);
  if (!loop_may_run()) return;
  CtsWatch cts(clock, *cs_port, watches_cts(device_side));
  const bool echoes = device_side == dsSimulation;
  TelegramAssembler assembler;
  do {
    if (const std::optional<bool> cts_on = cts.Change()) follow_cts(*cs_port, *cts_on);
    refresh_monitor(*cs_port);
    if (echoes && !port_can_take(clock, *cs_port)) {
      // ComfortSoft does not read its echo: its bytes wait on the line meanwhile.
      wait_for_room(clock, *cs_port);
      process_messages();
      continue;
    }
    const std::int32_t result = cs_port->ReadFromCOM();
    if (result < 256) {
      const std::uint8_t byte = static_cast<std::uint8_t>(result);
      if (echoes) cs_port->WriteToCOM(byte);
      if (assembler.Add(byte)) {
        handle_telegram(assembler.telegram(), filters);
        process_messages();
        cs_port->writeln();
      }
    } else if (result == read_nothing_waiting) {
      wait_for_input(clock, *cs_port, cts);
    } else {
      assembler.Reset();
      cs_port->WriteChar(13);
      cs_port->WriteChar(10);
    }
    process_messages();
  } while (loop_may_run());
}

void show_forwarded_request(const std::uint8_t block[12], const BridgeFilters& filters) {
  if (filters.CanTelegram) {
    KCanFrame frame;
    cs_to_frame(block, frame);
    print_dump_line("send: ", frame, true);
  }
  if (filters.CS_Telegram) log_send_cs(block);
}

void show_forwarded_answer(const std::uint8_t block[12], const BridgeFilters& filters) {
  if (filters.UseElsterTable) print_elster_cs(block);
  // A block that begins with 0x0D came from ComfortSoft's own id.
  if (block[0] == comfortsoft_group) return;
  if (filters.RecvTelegram) {
    KCanFrame frame;
    cs_to_frame(block, frame);
    print_dump_line("recv: ", frame, true);
  }
  if (filters.RecvCS) log_recv_cs(block);
}

// One direction of the forwarding branch: every result read from `from` is passed on to
// `to`, and every 12 bytes are shown as one block.
struct ForwardDirection {
  BridgePort& from;
  BridgePort& to;
  void (*show_block)(const std::uint8_t block[12], const BridgeFilters& filters);
  const char* break_trace;
  bool break_on_from_too;  // a break read here is also sent back on `from`, before `to`
  TelegramAssembler block{TelegramAssembler::Start::any_byte};
  bool blocked = false;  // the last pass left bytes on `from`: `to` had no room for them
};

// Reads `from` until nothing waits, for one slice at most, and only while `to` has room for
// a byte (the bytes stay on `from` meanwhile); gives the count of results it took. Only the
// first result of the pass can get a time stamp, and only when `stamp` is set.
int forward_waiting(WaitClock& clock, ForwardDirection& direction, bool stamp,
                    ForwardPassRules& rules, std::uint32_t now_ms, const BridgeFilters& filters) {
  direction.blocked = false;
  int results = 0;
  while (results < results_per_slice) {
    if (!port_can_take(clock, direction.to)) {
      direction.blocked = true;
      break;
    }
    const std::int32_t r = direction.from.ReadFromCOM();
    if (r == read_nothing_waiting) break;
    ++results;
    if (r < 256) {
      const std::uint8_t byte = static_cast<std::uint8_t>(r);
      rules.ByteSeen(now_ms);
      if (stamp) direction.from.WriteNow();
      direction.to.WriteToCOM(byte);
      if (direction.block.Add(byte)) direction.show_block(direction.block.telegram(), filters);
    } else if (r == break_result) {
      trace(direction.break_trace);
      if (direction.break_on_from_too) direction.from.SendBreak(forwarded_break_ms);
      direction.to.SendBreak(forwarded_break_ms);
    }
    stamp = false;
  }
  return results;
}

// What a direction's idle wait watches: its `from` port for input, or its `to` port for room
// when it is blocked. A port that is gone has no descriptor and is left out.
void watch(const ForwardDirection& direction, int& readable, int& writable) {
  readable = direction.blocked ? -1 : direction.from.InputFd();
  writable = direction.blocked ? output_fd(direction.to) : -1;
}

// A pass that found nothing waits for the next byte, room, a window message or the moment the
// optical side's partial block goes.
void wait_idle_forwarding(WaitClock& clock, const ForwardDirection& to_optical,
                          const ForwardDirection& to_comfortsoft, const ForwardPassRules& rules,
                          std::uint32_t now_ms) {
  int readable[2];
  int writable[2];
  watch(to_optical, readable[0], writable[0]);
  watch(to_comfortsoft, readable[1], writable[1]);
  const int limit_ms =
      to_comfortsoft.block.position() > 0 ? static_cast<int>(rules.MsUntilBlockReset(now_ms)) : -1;
  clock.Wait(readable, writable, limit_ms);
}

void run_forwarding(const BridgeFilters& filters, WaitClock& clock) {
  trace("start null modem");
  if (second_port == nullptr) return;
  second_port->SetDTR(0);
  second_port->SetRTS(true);
  second_port->SetComParameters();

  ForwardDirection to_optical{*cs_port, *second_port, show_forwarded_request, "send break", true};
  ForwardDirection to_comfortsoft{*second_port, *cs_port, show_forwarded_answer, "receive break",
                                  false};
  ForwardPassRules rules(clock.TickMs());
  do {
    const std::uint32_t now_ms = clock.TickMs();
    const int sent =
        forward_waiting(clock, to_optical, rules.Stamp(now_ms), rules, now_ms, filters);
    const int received =
        forward_waiting(clock, to_comfortsoft, rules.Stamp(now_ms), rules, now_ms, filters);
    if (received > 0) rules.OpticalResultSeen(now_ms);
    // A partial block from the optical side does not outlive a pause, nor a flood's count.
    if (rules.BlockResetDue(now_ms)) to_comfortsoft.block.Reset();
    if (sent + received > 0) {
      clock.Sleep(1);
    } else {
      wait_idle_forwarding(clock, to_optical, to_comfortsoft, rules, now_ms);
    }
    // Every pass lets the window run, whatever the ports' state.
    process_messages();
  } while (loop_may_run());
}

}  // namespace

WaitClock* bridge_test_clock = nullptr;

void handle_telegram(const std::uint8_t request[12], const BridgeFilters& filters) {
  log_cs_bytes(true, request);
  KCanFrame request_frame;
  const bool valid = cs_to_frame(request, request_frame);
  const int kind = classify_request(request, valid);
  print_request_line(request, request_frame, kind, filters);

  if (kind == cs_write_long && filters.NotChange) {
    print_elster_frame(request_frame);
    return;
  }
  if (kind == cs_invalid) {
    char hex[2 * cs_telegram_size + 1];
    cs_to_hex(request, hex);
    std::printf("invalid: %s\n", hex);
    reply_local(false, filters);
    return;
  }
  if (kind == cs_identification) {
    std::uint8_t answer[12];
    cs_ack_value(answer, kennwort);
    reply_to_cs(answer, filters.RecvCS);
    return;
  }
  if (kind == cs_read && device_probe_blocked(request)) {
    reply_local(false, filters);
    return;
  }
  pass_to_device(request, request_frame, kind, filters);
}

void Execute(bool& UseElsterTable, bool& RecvTelegram, bool& CanTelegram, bool& NotChange,
             bool& CS_Telegram, bool& RecvCS) {
  const BridgeFilters filters{UseElsterTable, RecvTelegram, CanTelegram,
                              NotChange,      CS_Telegram,  RecvCS};
  trace("start Execute");
  set_rts_dtr(*cs_port, false);
  const auto run = [&filters](WaitClock& clock) {
    if (device_side == dsNullModem) {
      run_forwarding(filters, clock);
    } else {
      run_request_answer(filters, clock);
    }
  };
  if (bridge_test_clock != nullptr) {
    run(*bridge_test_clock);
  } else {
    with_run_wait(run);
  }
  std::printf("== stop\n");
  close_device_side();
}

}  // namespace QUENDEL_VARIANT
