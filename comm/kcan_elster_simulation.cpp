#include <cstdio>

#include "comm/kcan_elster.h"
#include "protocol/cs_telegram.h"
#include "protocol/elster_table.h"
#include "protocol/scan_table.h"

inline namespace QUENDEL_VARIANT {

namespace {

// The simulator asks and answers under ComfortSoft's id.
constexpr std::uint16_t simulator_own_id = comfortsoft_id;

// The telegram the scan table gives for a request, or the failed acknowledgement.
void answer_from_scan_table(const std::uint8_t request[12], std::uint8_t answer[12]) {
  if (cs_is_init(request)) {
    cs_ack_value(answer, scan_kennwort);
  } else if (!simulate_cs_request(request, answer)) {
    cs_ack(answer, false);
  }
}

void print_elster_answer(const KCanFrame& answer) {
  char text[elster_frame_text_size];
  if (!format_elster_frame(answer, text, sizeof text)) return;
  std::printf("Elster %3.3x.%4.4x.%4.4x: %s\n", static_cast<unsigned>(answer.id),
              static_cast<unsigned>(answer.GetElsterIndex()),
              static_cast<unsigned>(answer.GetElsterValue()), text);
}

}  // namespace

bool KCanElster::StartSimulation(const char* device, bool trace) {
  DriverKind = can232_driver;
  Simulation = true;
  if (!Init(device, simulator_own_id)) return false;
  // Init cleared the trace flag and has just made the driver: switch both on now.
  SetTrace(trace);
  Resume();
  Clock().Sleep(100);
  return true;
}

bool KCanElster::SimulateStep() {
  if (Terminated()) return false;
  KCanFrame received;
  if (!KCanServer::GetFrame(received)) return true;

  // A response is taken as a write of its value to the frame's receiver.
  if ((received.data[0] & 0x0F) == 2) received.data[0] &= 0xF0;

  std::uint8_t request[12] = {};
  frame_to_cs(received, request);
  std::uint8_t answer_telegram[12] = {};
  answer_from_scan_table(request, answer_telegram);

  KCanFrame answer;
  const bool valid = cs_to_frame(answer_telegram, answer);
  if (Trace && valid) print_elster_answer(answer);

  // Acknowledgements have no frame form: they never go on the bus.
  if (answer.data[0] == cs_ack_ok_byte || answer.data[0] == cs_ack_failed_byte) return true;
  Send(answer);
  return true;
}

}  // namespace QUENDEL_VARIANT
