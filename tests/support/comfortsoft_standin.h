#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pty_pair.h"

// ComfortSoft as the programs under test see it: 12-byte telegrams sent from CAN id 0x680
// (bytes 0 and 1: 0x0D 0x00) over a serial line, answered by 12 bytes.
//
// Telegram: 0x0D 0x00, receiver group (id >> 7), access type (1 read, 0 write, 2 answer),
// receiver low bits (id & 0x7F), then 0xFA and the 16-bit index (or a short index byte),
// the 16-bit value, and the big-endian sum of bytes 0..9. The sum is computed here on its
// own, not with the code under test.
using CsTelegram = std::array<std::uint8_t, 12>;

// Sets bytes 10 and 11 to the sum of bytes 0..9.
void cs_seal(CsTelegram& telegram);
// 0D 00 0D 01 00 0B 00 00 00 00 00 26: ComfortSoft's identification telegram.
CsTelegram cs_identification_telegram();
// A read of `index` (0xFA form) from `receiver`; the value bytes are 0.
CsTelegram cs_read_telegram(std::uint16_t receiver, std::uint16_t index);
// The answer of `device` to such a read, to ComfortSoft's 0x680 (access type 2): its group
// and low bits in bytes 0 and 1, then 0x0D 0x02 0x00, the index and `value`.
CsTelegram cs_read_answer_telegram(std::uint16_t device, std::uint16_t index, std::uint16_t value);
// A write of `value` to `index` of `receiver`, with the 16-bit index after 0xFA.
CsTelegram cs_write_telegram(std::uint16_t receiver, std::uint16_t index, std::uint16_t value);
// The same write with a short index byte (below 0xFA).
CsTelegram cs_write_short_telegram(std::uint16_t receiver, std::uint8_t index, std::uint16_t value);
// Acknowledgements: ten 0x55 (ok) or 0xAA (failed) and the sum; the ok form with a value
// in bytes 8 and 9 answers the identification.
CsTelegram cs_ack_telegram(bool ok);
CsTelegram cs_ack_value_telegram(std::uint16_t value);
// The value of an answer telegram (bytes 8 and 9).
std::uint16_t cs_value_of(const CsTelegram& telegram);
// 24 lower-case hexadecimal digits, as the programs print telegrams.
std::string cs_hex(const CsTelegram& telegram);

// The ComfortSoft side of a PtyPair: writes telegrams on the master and reads what the
// program under test sends back. With `echoes` set, the program is expected to send every
// byte back at once, before its answer; the stand-in reads and checks that echo first.
// Every read waits at most its timeout.
class ComfortSoftStandin {
 public:
  ComfortSoftStandin(PtyPair& line, bool echoes) : line_(line), echoes_(echoes) {}

  // From then on every send hands the line one byte per `gap`, as a real port does at its
  // baud rate (at 2400 baud about one byte every 4 ms); zero sends at once.
  void send_one_byte_per(std::chrono::microseconds gap) { byte_gap_ = gap; }

  bool send(const CsTelegram& telegram);
  bool send_bytes(const std::vector<std::uint8_t>& bytes);
  // Reads bytes.size() bytes and compares them with `bytes`; false on a short or wrong echo.
  bool read_echo(const std::vector<std::uint8_t>& bytes, int timeout_ms);
  // The next 12 bytes, or nothing when fewer came within timeout_ms.
  std::optional<CsTelegram> read_answer(int timeout_ms);
  // send, the echo (when echoing), then the answer. Nothing when the send or the echo
  // failed or no answer came; echo_ok() tells which.
  std::optional<CsTelegram> exchange(const CsTelegram& request, int timeout_ms = 2000);
  // Whatever comes until the line stays quiet for quiet_ms (to show that no answer came).
  std::vector<std::uint8_t> read_rest(int quiet_ms);
  // Sends `request` again and again (at most `attempts` times) until what comes back ends in
  // its echo (when echoing) and `answer`: a program that drains its line when its loop
  // starts echoes the bytes that came before, but answers nothing.
  bool send_until_answered(const CsTelegram& request, const CsTelegram& answer, int attempts);

  bool echo_ok() const { return echo_ok_; }
  // The bytes of the last failed echo check, for a test's message.
  const std::vector<std::uint8_t>& last_echo() const { return last_echo_; }

 private:
  PtyPair& line_;
  bool echoes_;
  std::chrono::microseconds byte_gap_{0};
  bool echo_ok_ = true;
  std::vector<std::uint8_t> last_echo_;
};
