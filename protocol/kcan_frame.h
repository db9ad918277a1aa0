#pragma once

#include <cstddef>
#include <cstdint>

// One CAN frame as the whole system passes it around: a plain value, copied
// whole. The Elster accessors read the addressing of the Elster bus out of the
// data bytes (receiver group and type in data[0], receiver low bits in data[1],
// the index in data[2] or, after 0xFA, in data[3..4], then the value).
struct KCanFrame {
  uint32_t counter = 0;  // sequence number given by the receive thread
  uint32_t day = 0;      // days since 2000-01-01, local time
  uint32_t ms = 0;       // milliseconds of that day
  uint32_t id = 0;       // bits 0-28 identifier, bit 30 remote, bit 31 extended
  int32_t len = 0;       // valid data bytes, 0..8
  uint32_t flags = 0;    // only its low byte is ever shown
  uint8_t data[8] = {};

  static constexpr uint32_t extended_flag = 0x80000000u;
  static constexpr uint32_t remote_flag = 0x40000000u;
  static constexpr uint32_t id_mask = 0x1FFFFFFFu;

  // `len` as a count of data bytes that a loop may visit: 0..8 whatever the
  // field holds.
  int ValidLength() const { return len < 0 ? 0 : (len > 8 ? 8 : len); }

  void Clear();
  void InitElsterRead(uint16_t sender, uint16_t receiver, uint16_t index);
  bool SameData(const KCanFrame& other) const;
  bool IsAnswerTo(const KCanFrame& request) const;
  int GetElsterValue() const;
  bool SetElsterValue(uint16_t value);
  bool IsResponse() const;
  int GetElsterIndex() const;
  uint16_t GetReceiverId() const;

  // Text forms. `size` is the room in `text`, terminator included; the dump
  // line needs fewer than 100 characters, callers give 256.
  void FormatTime(char* text, size_t size) const;
  char* Format(char* text, size_t size) const;
  void Print() const;

  // Reads a dump line with counter and date (the form Format writes for a
  // logged frame); the frame is cleared first. True when every required field
  // was read (see kcan_frame_log.cpp).
  bool ParseLogLine(const char* line);
};
