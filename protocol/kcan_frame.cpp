/*
 * Packs Elster addresses, indexes and values into a frame's data bytes and reads them back. A 0xFA
 * in data[2] puts the index in data[3..4] and the value behind it. SetElsterValue works in place,
 * so a copied read request can be turned into its answer.
 */
#include "protocol/kcan_frame.h"

void KCanFrame::Clear() { *this = KCanFrame(); }

void KCanFrame::InitElsterRead(uint16_t sender, uint16_t receiver, uint16_t index) {
  Clear();
  id = sender;
  len = 5;
  // Receiver 0x301 gives 0x61 and 0x01: its group in the high nibble, type 1 in the low one.
  data[0] = static_cast<uint8_t>((((receiver >> 7) & 0x0F) << 4) | 1);
  data[1] = static_cast<uint8_t>(receiver & 0x7F);
  data[2] = 0xFA;
  data[3] = static_cast<uint8_t>(index >> 8);
  data[4] = static_cast<uint8_t>(index & 0xFF);
}

bool KCanFrame::SameData(const KCanFrame& other) const {
  if (len != other.len) return false;
  for (int i = 0; i < ValidLength(); ++i) {
    if (data[i] != other.data[i]) return false;
  }
  return true;
}

// Only the 4-bit groups are compared: the answer comes from the request's
// receiver group and is addressed to the request's sender group.
bool KCanFrame::IsAnswerTo(const KCanFrame& request) const {
  return (data[0] & 0xF0u) == ((request.id >> 3) & 0xF0u) &&
         ((id >> 3) & 0xF0u) == (request.data[0] & 0xF0u);
}

int KCanFrame::GetElsterValue() const {
  if (len < 2 || len > 7) return 0;
  if (len == 7) {
    if (data[2] == 0xFA) return data[5] << 8 | data[6];
    return data[3] << 8 | data[4];
  }
  return data[len - 2] << 8 | data[len - 1];
}

bool KCanFrame::SetElsterValue(uint16_t value) {
  if (len != 5 && len != 7) return false;
  // A five-byte frame grows to seven here, because the value follows the two index bytes.
  if (data[2] == 0xFA) {
    data[5] = static_cast<uint8_t>(value >> 8);
    data[6] = static_cast<uint8_t>(value & 0xFF);
    len = 7;
  } else {
    data[3] = static_cast<uint8_t>(value >> 8);
    data[4] = static_cast<uint8_t>(value & 0xFF);
  }
  return true;
}

bool KCanFrame::IsResponse() const {
  int type = data[0] & 0x0F;
  return type == 2 || (type == 0 && data[1] == 0x79);
}

int KCanFrame::GetElsterIndex() const {
  if (len < 5 || len > 7) return -1;
  if (data[2] == 0xFA) return data[3] << 8 | data[4];
  return data[2];
}

uint16_t KCanFrame::GetReceiverId() const {
  // Bits 4 to 6 of data[1] are dropped: 0x31 0x10, written for 0x190, reads back as 0x180.
  return static_cast<uint16_t>((data[0] & 0xF0) << 3 | (data[1] & 0x0F));
}
