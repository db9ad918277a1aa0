#include "tests/support/comfortsoft_standin.h"

#include <algorithm>
#include <thread>

namespace {

constexpr std::uint8_t comfortsoft_group = 0x0D;
constexpr std::uint8_t long_index_marker = 0xFA;

// Splits the id into four high and seven low bits: 0x514 gives 0x0A in byte 2 and 0x14 in byte 4.
// Bits above the eleventh are dropped. The telegram is not sealed yet; callers fill in the rest
// first.
CsTelegram addressed(std::uint16_t receiver, std::uint8_t type) {
  CsTelegram telegram{};
  telegram[0] = comfortsoft_group;
  telegram[1] = 0x00;
  telegram[2] = static_cast<std::uint8_t>((receiver >> 7) & 0x0F);
  telegram[3] = type;
  telegram[4] = static_cast<std::uint8_t>(receiver & 0x7F);
  return telegram;
}

CsTelegram long_form(std::uint16_t receiver, std::uint8_t type, std::uint16_t index,
                     std::uint16_t value) {
  CsTelegram telegram = addressed(receiver, type);
  telegram[5] = long_index_marker;
  telegram[6] = static_cast<std::uint8_t>(index >> 8);
  telegram[7] = static_cast<std::uint8_t>(index & 0xFF);
  telegram[8] = static_cast<std::uint8_t>(value >> 8);
  telegram[9] = static_cast<std::uint8_t>(value & 0xFF);
  cs_seal(telegram);
  return telegram;
}

}  // namespace

// Ten bytes add up to at most 2550 (0x09F6), so two bytes always hold the sum. Any change to bytes
// 0 to 9 afterwards needs another call.
void cs_seal(CsTelegram& telegram) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < 10; ++i) sum += telegram[i];
  telegram[10] = static_cast<std::uint8_t>(sum >> 8);
  telegram[11] = static_cast<std::uint8_t>(sum & 0xFF);
}

CsTelegram cs_identification_telegram() {
  CsTelegram telegram = addressed(0x680, 1);
  telegram[5] = 0x0B;
  cs_seal(telegram);
  return telegram;
}

CsTelegram cs_read_telegram(std::uint16_t receiver, std::uint16_t index) {
  return long_form(receiver, 1, index, 0);
}

CsTelegram cs_read_answer_telegram(std::uint16_t device, std::uint16_t index, std::uint16_t value) {
  CsTelegram answer = long_form(device, 2, index, value);
  answer[0] = static_cast<std::uint8_t>((device >> 7) & 0x0F);
  answer[1] = static_cast<std::uint8_t>(device & 0x0F);
  answer[2] = comfortsoft_group;
  answer[3] = 0x02;
  answer[4] = 0x00;
  // long_form sealed the telegram with the header of a request; the new header changes the sum.
  cs_seal(answer);
  return answer;
}

CsTelegram cs_write_telegram(std::uint16_t receiver, std::uint16_t index, std::uint16_t value) {
  return long_form(receiver, 0, index, value);
}

// The one-byte index moves the value to bytes 6 and 7, so cs_value_of, which looks at 8 and 9,
// does not read it back.
CsTelegram cs_write_short_telegram(std::uint16_t receiver, std::uint8_t index,
                                   std::uint16_t value) {
  CsTelegram telegram = addressed(receiver, 0);
  telegram[5] = index;
  telegram[6] = static_cast<std::uint8_t>(value >> 8);
  telegram[7] = static_cast<std::uint8_t>(value & 0xFF);
  cs_seal(telegram);
  return telegram;
}

// The sums are 0x0352 for ten times 0x55 and 0x06A4 for ten times 0xAA.
CsTelegram cs_ack_telegram(bool ok) {
  CsTelegram telegram{};
  std::fill(telegram.begin(), telegram.begin() + 10, ok ? 0x55 : 0xAA);
  cs_seal(telegram);
  return telegram;
}

CsTelegram cs_ack_value_telegram(std::uint16_t value) {
  CsTelegram telegram = cs_ack_telegram(true);
  telegram[8] = static_cast<std::uint8_t>(value >> 8);
  telegram[9] = static_cast<std::uint8_t>(value & 0xFF);
  // The value replaced two of the 0x55 bytes, so the sum taken with them no longer fits.
  cs_seal(telegram);
  return telegram;
}

std::uint16_t cs_value_of(const CsTelegram& telegram) {
  return static_cast<std::uint16_t>(telegram[8] << 8 | telegram[9]);
}

std::string cs_hex(const CsTelegram& telegram) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : telegram) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

bool ComfortSoftStandin::send(const CsTelegram& telegram) {
  return send_bytes(std::vector<std::uint8_t>(telegram.begin(), telegram.end()));
}

bool ComfortSoftStandin::send_bytes(const std::vector<std::uint8_t>& bytes) {
  if (byte_gap_.count() == 0) return line_.write(bytes);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // The pause lies only between bytes: a telegram of 12 has 11 pauses, and none follows the
    // last.
    if (at > 0) std::this_thread::sleep_for(byte_gap_);
    if (!line_.write(std::vector<std::uint8_t>{bytes[at]})) return false;
  }
  return true;
}

bool ComfortSoftStandin::read_echo(const std::vector<std::uint8_t>& bytes, int timeout_ms) {
  // Kept whether it matches or not. A short read differs in length and so fails the comparison
  // too.
  last_echo_ = line_.read_exactly(bytes.size(), timeout_ms);
  echo_ok_ = last_echo_ == bytes;
  return echo_ok_;
}

std::optional<CsTelegram> ComfortSoftStandin::read_answer(int timeout_ms) {
  std::vector<std::uint8_t> bytes = line_.read_exactly(12, timeout_ms);
  // A partial answer is dropped, not saved for the next call.
  if (bytes.size() != 12) return std::nullopt;
  CsTelegram answer;
  std::copy(bytes.begin(), bytes.end(), answer.begin());
  return answer;
}

std::optional<CsTelegram> ComfortSoftStandin::exchange(const CsTelegram& request, int timeout_ms) {
  // Reset first, so that after an empty result false means the echo failed, and true means the
  // send failed or no answer came. The timeout applies to echo and answer separately, so a call
  // can take about twice as long.
  echo_ok_ = true;
  if (!send(request)) return std::nullopt;
  if (echoes_ &&
      !read_echo(std::vector<std::uint8_t>(request.begin(), request.end()), timeout_ms)) {
    return std::nullopt;
  }
  return read_answer(timeout_ms);
}

std::vector<std::uint8_t> ComfortSoftStandin::read_rest(int quiet_ms) {
  return line_.read_until_quiet(quiet_ms, quiet_ms + 2000);
}

// Compares only the tail of what came. With echoes 24 bytes are expected; if 36 arrive, the first
// 12, such as the echo of an earlier attempt, are ignored. Bytes after the answer make the attempt
// fail. A failed send ends it at once.
bool ComfortSoftStandin::send_until_answered(const CsTelegram& request, const CsTelegram& answer,
                                             int attempts) {
  std::vector<std::uint8_t> expected;
  if (echoes_) expected.assign(request.begin(), request.end());
  expected.insert(expected.end(), answer.begin(), answer.end());
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (!send(request)) return false;
    const std::vector<std::uint8_t> came = line_.read_until_quiet(150, 1000);
    // The size check comes first, as a shorter reply would put the start of the comparison before
    // the buffer.
    if (came.size() >= expected.size() &&
        std::equal(expected.begin(), expected.end(), came.end() - expected.size())) {
      return true;
    }
  }
  return false;
}
