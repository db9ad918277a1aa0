#pragma once

#include <cstdint>

#include "protocol/kcan_frame.h"

// The 12-byte ComfortSoft telegram: sender group and low nibble, receiver
// group, access type, then data[1..6] of the frame, then the big-endian sum of
// bytes 0..9.
inline constexpr int cs_telegram_size = 12;

// ComfortSoft's serial line, which its optical interface speaks too, in the serial classes'
// codes: 2400 baud, 8 data bits, even parity, two stop bits.
inline constexpr std::int32_t cs_line_baudrate = 2400;
inline constexpr std::int32_t cs_line_parity = 2;     // even
inline constexpr std::int32_t cs_line_stop_bits = 2;  // two

// ComfortSoft's CAN id (under which its optical interface speaks) and its group, the first
// byte of every telegram it sends.
inline constexpr uint16_t comfortsoft_id = 0x680;
inline constexpr uint8_t comfortsoft_group = 0x0D;
// data[0] of a response addressed to ComfortSoft's group.
inline constexpr uint8_t response_to_comfortsoft = 0xD2;

// Bytes 0..9 of the ok and the failed acknowledgement.
inline constexpr uint8_t cs_ack_ok_byte = 0x55;
inline constexpr uint8_t cs_ack_failed_byte = 0xAA;

int cs_checksum_of(const uint8_t telegram[12]);
int cs_checksum(const uint8_t telegram[12]);
bool cs_checksum_ok(const uint8_t telegram[12]);
void cs_set_checksum(uint8_t telegram[12]);

bool cs_to_frame(const uint8_t telegram[12], KCanFrame& frame);
bool frame_to_cs(const KCanFrame& frame, uint8_t telegram[12]);

// ComfortSoft's read of `index` from `receiver`: the long-form read request from its id with
// all seven data bytes (value 0), as a telegram. True as frame_to_cs.
bool cs_read_request(uint16_t receiver, uint16_t index, uint8_t telegram[12]);

void cs_ack(uint8_t telegram[12], bool ok);
void cs_ack_value(uint8_t telegram[12], uint16_t value);
bool cs_equal(const uint8_t a[12], const uint8_t b[12]);

// `text` has room for at least 25 characters.
void cs_to_hex(const uint8_t telegram[12], char* text);
bool hex_to_cs(uint8_t telegram[12], const char* text, bool accept_ten);

// ComfortSoft's identification telegram: the short form is matched on its
// first 8 bytes only, the full form on all 12.
inline constexpr uint8_t cs_init_short[8] = {0x0D, 0x00, 0x00, 0x00, 0x00, 0xFA, 0x01, 0x5B};
inline constexpr uint8_t cs_init_full[12] = {0x0D, 0x00, 0x0D, 0x01, 0x00, 0x0B,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x26};
bool cs_is_init(const uint8_t telegram[12]);

// Request kinds of cs_classify and cs_classify_any_sender.
enum cs_kind : int {
  cs_identification = 0,
  cs_read = 1,
  cs_write_long = 2,
  cs_write_short = 3,
  cs_invalid = 4,
};
// The request kind whoever sent the telegram, as the window build's cs_classify
// (protocol/cs_classify.h) gives it.
int cs_classify_any_sender(const uint8_t telegram[12]);
