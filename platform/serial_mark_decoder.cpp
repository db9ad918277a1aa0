/*
 * Splits a raw byte stream into data bytes and line-error marks, with 0xFF as the escape. Feed
 * keeps its state between calls, so a sequence may be cut across two reads. Each mark records how
 * many bytes were decoded before it, which lets TakeBytes and TakeMark, called in turn, give both
 * in input order.
 */
#include "platform/serial_mark_decoder.h"

#include <algorithm>

namespace {

constexpr std::uint8_t mark_byte = 0xFF;

}  // namespace

void SerialMarkDecoder::Feed(const std::uint8_t* raw, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint8_t byte = raw[i];
    switch (state_) {
      case State::plain:
        if (byte == mark_byte) {
          state_ = State::after_ff;
        } else {
          PutByte(byte);
        }
        break;
      case State::after_ff:
        state_ = State::plain;
        if (byte == 0x00) {
          state_ = State::after_ff_00;
        } else if (byte == mark_byte) {
          PutByte(mark_byte);
        } else {
          // No marked sequence: both bytes as they came.
          PutByte(mark_byte);
          PutByte(byte);
        }
        break;
      case State::after_ff_00:
        state_ = State::plain;
        if (byte == 0x00) {
          PutMark(Mark::line_break);
        } else {
          PutMark(Mark::character_error);
          // The byte in error is kept behind its mark: FF 00 41 gives a mark, then 0x41, while FF
          // 00 00 gives only a break.
          PutByte(byte);
        }
        break;
    }
  }
}

void SerialMarkDecoder::Reset() {
  bytes_.clear();
  marks_.clear();
  bytes_decoded_ = bytes_taken_ = 0;
  state_ = State::plain;
}

int SerialMarkDecoder::BytesBeforeMark() const {
  if (marks_.empty()) return static_cast<int>(bytes_.size());
  // Both counts run from the last Reset: with a mark after 5 bytes and 3 taken, 2 may still be
  // read before it.
  return static_cast<int>(marks_.front().after_bytes - bytes_taken_);
}

int SerialMarkDecoder::TakeBytes(std::uint8_t* buffer, int max) {
  const int count = std::min(max, BytesBeforeMark());
  std::copy_n(bytes_.begin(), count, buffer);
  bytes_.erase(bytes_.begin(), bytes_.begin() + count);
  bytes_taken_ += static_cast<std::uint64_t>(count);
  return count;
}

SerialMarkDecoder::Mark SerialMarkDecoder::TakeMark() {
  if (marks_.empty() || marks_.front().after_bytes != bytes_taken_) return Mark::none;
  const Mark mark = marks_.front().mark;
  marks_.pop_front();
  return mark;
}

void SerialMarkDecoder::PutByte(std::uint8_t byte) {
  bytes_.push_back(byte);
  ++bytes_decoded_;
}

void SerialMarkDecoder::PutMark(Mark mark) { marks_.push_back({bytes_decoded_, mark}); }
