#include "bridge/bridge_loop.h"

#include <cstdio>

#include "bridge/build_policy.h"
#include "bridge/device_code.h"
#include "bridge/device_side.h"
#include "bridge/telegram_assembler.h"
#include "bridge/telegram_log.h"
#include "protocol/cs_classify.h"
#include "protocol/cs_telegram.h"
#include "protocol/day_time.h"
#include "protocol/elster_table.h"

inline namespace QUENDEL_VARIANT {

namespace {

// A break alone: the line-error result with only the break bit.
constexpr std::int32_t break_result = read_line_error | CE_BREAK;
constexpr std::uint32_t stamp_idle_passes = 20;
constexpr std::uint32_t optical_block_passes = 40;
constexpr std::int32_t forwarded_break_ms = 20;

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

// Reads until nothing waits; in Simulation every result goes back as one byte.
void drain_cs_port() {
  for (;;) {
    const std::int32_t result = cs_port->ReadFromCOM();
    if (result == read_nothing_waiting) return;
    if (device_side == dsSimulation) cs_port->WriteToCOM(static_cast<std::uint8_t>(result));
  }
}

void run_request_answer(const BridgeFilters& filters) {
  drain_cs_port();
  TelegramAssembler assembler;
  bool previous_cts = false;
  do {
    if (watches_cts(device_side)) {
      const bool cts = cs_port->CTS();
      if (cts != previous_cts) {
        previous_cts = cts;
        follow_cts(*cs_port, cts);
      }
    }
    refresh_monitor(*cs_port);
    const std::int32_t result = cs_port->ReadFromCOM();
    if (result < 256) {
      const std::uint8_t byte = static_cast<std::uint8_t>(result);
      if (device_side == dsSimulation) cs_port->WriteToCOM(byte);
      if (assembler.Add(byte)) {
        handle_telegram(assembler.telegram(), filters);
        process_messages();
        cs_port->writeln();
      }
    } else if (result == read_nothing_waiting) {
      idle_until_input(*cs_port, device_side);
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
};

// Reads `from` until nothing waits; gives the count of results it took. Only the first
// result of the pass can get a time stamp, and only when `stamp` is set.
int forward_waiting(ForwardDirection& direction, bool stamp, std::uint32_t& idle_passes,
                    const BridgeFilters& filters) {
  int results = 0;
  for (std::int32_t r = direction.from.ReadFromCOM(); r != read_nothing_waiting;
       r = direction.from.ReadFromCOM()) {
    ++results;
    if (r < 256) {
      const std::uint8_t byte = static_cast<std::uint8_t>(r);
      idle_passes = 0;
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

void run_forwarding(const BridgeFilters& filters) {
  trace("start null modem");
  if (second_port == nullptr) return;
  second_port->SetDTR(0);
  second_port->SetRTS(true);
  second_port->SetComParameters();

  ForwardDirection to_optical{*cs_port, *second_port, show_forwarded_request, "send break", true};
  ForwardDirection to_comfortsoft{*second_port, *cs_port, show_forwarded_answer, "receive break",
                                  false};
  std::uint32_t idle_passes = 0;
  std::uint32_t optical_idle = 0;
  std::uint32_t pass_counter = 0;
  do {
    const bool stamp = idle_passes < stamp_idle_passes;
    ++idle_passes;
    forward_waiting(to_optical, stamp, idle_passes, filters);
    if (forward_waiting(to_comfortsoft, idle_passes < stamp_idle_passes, idle_passes, filters) >
        0) {
      optical_idle = 0;
    }

    // A partial block from the optical side does not outlive a pause.
    if (++optical_idle > optical_block_passes) {
      optical_idle = 0;
      to_comfortsoft.block.Reset();
    }
    if (++pass_counter > optical_block_passes) {
      pass_counter = 0;
      to_comfortsoft.block.Reset();
    }
    sleep_ms(1);
    process_messages();
  } while (loop_may_run());
}

}  // namespace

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
  if (device_side == dsNullModem) {
    run_forwarding(filters);
  } else {
    run_request_answer(filters);
  }
  std::printf("== stop\n");
  close_device_side();
}

}  // namespace QUENDEL_VARIANT
