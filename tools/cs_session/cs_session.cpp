/*
 * Plays a fixed list of 12-byte telegrams over a serial port and prints each one with its answer.
 * run_cs_session configures and opens the port, then hands demo_session's steps to run_session,
 * which passes each to exchange. A step counts as answered when 12 bytes come back after any echo;
 * neither the checksum nor the content of the answer is examined, so a refusal also counts.
 */
#include "tools/cs_session/cs_session.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/wait_clock.h"
#include "protocol/cs_telegram.h"
#include "protocol/kcan_frame.h"

namespace {

// Attempts in total, the first included, so at most nine repeats follow it.
constexpr int identification_tries = 10;

SessionStep read_step(const char* title, std::uint16_t receiver, std::uint16_t index) {
  SessionStep step{title, {}};
  cs_read_request(receiver, index, step.telegram);
  return step;
}

// Starts from a read request so that receiver and index are encoded the same way, then turns it
// into a write. The value goes high byte first: 220, which is 22.0 in tenths, becomes 00 DC in
// bytes 8 and 9.
SessionStep write_step(const char* title, std::uint16_t receiver, std::uint16_t index,
                       std::uint16_t value) {
  SessionStep step = read_step(title, receiver, index);
  step.telegram[3] = 0;  // access type write
  step.telegram[8] = static_cast<std::uint8_t>(value >> 8);
  step.telegram[9] = static_cast<std::uint8_t>(value & 0xFF);
  // Must come last: the checksum set by cs_read_request no longer fits once bytes 3, 8 and 9 have
  // changed.
  cs_set_checksum(step.telegram);
  return step;
}

// Reads up to `count` bytes, waiting at most timeout_ms for all of them.
int read_bytes(KComm& line, std::uint8_t* bytes, int count, int timeout_ms) {
  WaitClock& clock = system_wait_clock();
  // One deadline covers the whole count, so bytes trickling in cannot stretch the wait.
  const std::int64_t deadline = clock.MonotonicMs() + timeout_ms;
  int got = 0;
  for (;;) {
    const int left = clock.LeftMs(deadline);
    if (got >= count || left == 0) return got;
    const std::int32_t result = line.ReadFromCOM();
    // Values below 256 are data bytes. Only read_nothing_waiting leads to a wait; another code
    // goes straight round the loop until the deadline.
    if (result < 256) {
      bytes[got++] = static_cast<std::uint8_t>(result);
    } else if (result == read_nothing_waiting) {
      const int input = line.InputFd();
      clock.Wait({&input, 1}, {}, left);
    }
  }
}

void print_hex(const char* head, const std::uint8_t* bytes, int count) {
  std::printf("  %s", head);
  for (int i = 0; i < count; ++i) std::printf(" %2.2x", bytes[i]);
  std::printf("\n");
}

// One exchange: the telegram out, its echo skipped, the answer in.
bool exchange(KComm& line, const SessionStep& step, int timeout_ms) {
  print_hex("sent  ", step.telegram, cs_telegram_size);
  line.WriteBufferToCOM(step.telegram, cs_telegram_size);
  std::uint8_t answer[12];
  int got = read_bytes(line, answer, cs_telegram_size, timeout_ms);
  // Twelve bytes equal to the telegram sent are taken as the bridge's echo, and the answer is then
  // read with a fresh timeout. On a line without echo the first twelve bytes are already the
  // answer.
  if (got == cs_telegram_size && cs_equal(answer, step.telegram)) {
    got = read_bytes(line, answer, cs_telegram_size, timeout_ms);
  }
  // Judges whichever read came last: a full echo with nothing behind it, or a partial answer, is
  // reported as no answer.
  if (got < cs_telegram_size) {
    std::printf("  no answer\n");
    return false;
  }
  print_hex("answer", answer, cs_telegram_size);
  return true;
}

}  // namespace

std::vector<SessionStep> demo_session() {
  SessionStep identification{"identification", {}};
  std::memcpy(identification.telegram, cs_init_full, sizeof identification.telegram);
  return {identification,
          read_step("read AUSSENTEMP (0x000c) of 0x180", 0x180, 0x000c),
          read_step("read GERAETE_ID (0x000b) of 0x601", 0x601, 0x000b),
          read_step("read index 0x0001 of 0x180", 0x180, 0x0001),
          write_step("write VERSTELLTE_RAUMSOLLTEMP (0x0012) of 0x180 := 22.0", 0x180, 0x0012, 220),
          read_step("read VERSTELLTE_RAUMSOLLTEMP (0x0012) of 0x180", 0x180, 0x0012)};
}

int run_session(KComm& line, const std::vector<SessionStep>& steps, int answer_timeout_ms) {
  int unanswered = 0;
  for (const SessionStep& step : steps) {
    std::printf("%s\n", step.title);
    const bool is_identification = cs_is_init(step.telegram);
    bool answered = exchange(line, step, answer_timeout_ms);
    // Only the identification is repeated; a read or write goes out once. However many attempts
    // fail, the step adds one to the count.
    for (int tries = 1; !answered && is_identification && tries < identification_tries; ++tries) {
      answered = exchange(line, step, answer_timeout_ms);
    }
    if (!answered) ++unanswered;
  }
  return unanswered;
}

int run_cs_session(const char* port_name) {
  KComm line;
  line.SetBaudrate(cs_line_baudrate);
  line.SetParity(cs_line_parity);
  line.SetStopBits(cs_line_stop_bits);
  line.SetDTR(1);
  line.SetRTS(true);
  line.SetDeviceName(port_name);
  line.InitCOM();
  if (!line.IsOpen()) {
    std::printf("ComfortSoft port %s not opened\n", port_name);
    return 2;
  }
  // The 1000 ms apply to each read, so an attempt that gets its echo but no answer can take about
  // two seconds.
  const int unanswered = run_session(line, demo_session(), 1000);
  line.ExitCOM();
  return unanswered == 0 ? 0 : 1;
}
