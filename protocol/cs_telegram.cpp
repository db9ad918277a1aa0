#include "protocol/cs_telegram.h"

#include "protocol/number_parse.h"

int cs_checksum_of(const uint8_t telegram[12]) { return telegram[10] << 8 | telegram[11]; }

int cs_checksum(const uint8_t telegram[12]) {
  int sum = 0;
  for (int i = 0; i < 10; ++i) sum += telegram[i];
  return sum;
}

bool cs_checksum_ok(const uint8_t telegram[12]) {
  return cs_checksum(telegram) == cs_checksum_of(telegram);
}

void cs_set_checksum(uint8_t telegram[12]) {
  int sum = cs_checksum(telegram);
  telegram[10] = static_cast<uint8_t>(sum >> 8);
  telegram[11] = static_cast<uint8_t>(sum & 0xFF);
}

// The frame is always 7 bytes long; only the group and low nibble of the
// sender travel in the telegram.
bool cs_to_frame(const uint8_t telegram[12], KCanFrame& frame) {
  frame.Clear();
  frame.len = 7;
  frame.id = static_cast<uint32_t>((telegram[0] & 0x0F) << 7 | (telegram[1] & 0x0F));
  frame.data[0] = static_cast<uint8_t>(telegram[2] << 4 | (telegram[3] & 0x0F));
  for (int i = 1; i < 7; ++i) frame.data[i] = telegram[3 + i];
  return cs_checksum_ok(telegram) && telegram[0] < 16;
}

bool frame_to_cs(const KCanFrame& frame, uint8_t telegram[12]) {
  telegram[0] = static_cast<uint8_t>((frame.id >> 7) & 0x0F);
  telegram[1] = static_cast<uint8_t>(frame.id & 0x0F);
  telegram[2] = static_cast<uint8_t>(frame.data[0] >> 4);
  telegram[3] = static_cast<uint8_t>(frame.data[0] & 0x0F);
  for (int i = 1; i < 7; ++i) telegram[3 + i] = frame.data[i];
  // A read request has no value: it travels as 0x8008.
  if (frame.len == 5) {
    telegram[8] = 0x80;
    telegram[9] = 0x08;
  }
  cs_set_checksum(telegram);
  return (frame.len == 5 || frame.len == 7) && (frame.id & ~0x7FFu) == 0;
}

bool cs_read_request(uint16_t receiver, uint16_t index, uint8_t telegram[12]) {
  KCanFrame request;
  request.InitElsterRead(comfortsoft_id, receiver, index);
  request.len = 7;
  return frame_to_cs(request, telegram);
}

void cs_ack(uint8_t telegram[12], bool ok) {
  for (int i = 0; i < 10; ++i) telegram[i] = ok ? cs_ack_ok_byte : cs_ack_failed_byte;
  cs_set_checksum(telegram);
}

void cs_ack_value(uint8_t telegram[12], uint16_t value) {
  cs_ack(telegram, true);
  telegram[8] = static_cast<uint8_t>(value >> 8);
  telegram[9] = static_cast<uint8_t>(value & 0xFF);
  cs_set_checksum(telegram);
}

bool cs_equal(const uint8_t a[12], const uint8_t b[12]) {
  for (int i = 0; i < 12; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

void cs_to_hex(const uint8_t telegram[12], char* text) {
  static constexpr char digits[] = "0123456789abcdef";
  for (int i = 0; i < 12; ++i) {
    text[2 * i] = digits[telegram[i] >> 4];
    text[2 * i + 1] = digits[telegram[i] & 0x0F];
  }
  text[24] = '\0';
}

// Telegram text grammar:
//   text = { sep } byte { { sep } byte }    twelve bytes, or ten with accept_ten
//   sep  = " " | "."
//   byte = two hexadecimal digits, either case
// Nothing after the twelfth byte is read and its sum is not checked; ten bytes
// get their sum computed.
// Examples: "0d000d01000b000000000026" is the full identification telegram;
// "0d 00 0d 01 00 0b 00 00 00 00" with accept_ten is the same telegram;
// "0d.00.0d.01.00.0b.00.00.00.00.00.27" is 12 bytes (wrong sum, still true).
bool hex_to_cs(uint8_t telegram[12], const char* text, bool accept_ten) {
  if (text == nullptr) return false;
  const char* cursor = text;
  int count = 0;
  for (;;) {
    while (*cursor == ' ' || *cursor == '.') ++cursor;
    if (!parse_hex_byte(cursor, telegram[count])) break;
    if (++count == cs_telegram_size) return true;
  }
  if (accept_ten && count == 10) {
    cs_set_checksum(telegram);
    return true;
  }
  return false;
}

bool cs_is_init(const uint8_t telegram[12]) {
  bool short_form = true;
  for (int i = 0; i < 8; ++i) short_form = short_form && telegram[i] == cs_init_short[i];
  return short_form || cs_equal(telegram, cs_init_full);
}

int cs_classify_any_sender(const uint8_t telegram[12]) {
  if (cs_is_init(telegram)) return cs_identification;

  const uint8_t receiver_group = telegram[2];
  const uint8_t type = telegram[3];
  const uint8_t receiver_low = telegram[4];
  const uint8_t index = telegram[5];
  if (type == 1) {
    bool any_group_index = index == 0xFA || index == 0xFB || index == 0x10;
    if (receiver_low < 16 && (any_group_index || receiver_group != 0)) return cs_read;
    return cs_invalid;
  }
  if (type == 0 && receiver_low < 16) {
    if (index != 0xFA) return cs_write_short;
    if (receiver_group != 0) return cs_write_long;
  }
  return cs_invalid;
}
