#pragma once

#include <cstdint>
#include <deque>

// A tty line's input marked in-band (PARMRK), decoded into the bytes received and the marks of
// the line errors in their places among them. The line gives
//   0xFF 0xFF        the byte 0xFF
//   0xFF 0x00 0x00   a break
//   0xFF 0x00 c      a parity or frame error (the mark does not tell which), then the byte c
//                    as it was received
//   any other byte   itself
// For example 41 FF FF 42 gives the bytes 41 FF 42; 41 FF 00 00 42 gives 41, a break, 42;
// FF 00 55 gives a character error, then the byte 55. A 0x00 received with an error is
// marked as a break is, and reads as one. A sequence cut at the end of what was fed waits
// for the rest.
class SerialMarkDecoder {
 public:
  enum class Mark { none, line_break, character_error };

  void Feed(const std::uint8_t* raw, int count);
  // Drops everything held, a cut sequence too.
  void Reset();

  // Nothing decoded waits (a cut sequence may).
  bool Empty() const { return bytes_.empty() && marks_.empty(); }
  // The bytes that come before the next mark.
  int BytesBeforeMark() const;
  // Takes up to max of those bytes; how many it took.
  int TakeBytes(std::uint8_t* buffer, int max);
  // Takes the mark that comes next, when no byte comes before it; none otherwise.
  Mark TakeMark();

 private:
  // Where a mark stands: after this many bytes of all ever decoded.
  struct PlacedMark {
    std::uint64_t after_bytes;
    Mark mark;
  };
  // How far into a marked sequence the input stands.
  enum class State { plain, after_ff, after_ff_00 };

  void PutByte(std::uint8_t byte);
  void PutMark(Mark mark);

  std::deque<std::uint8_t> bytes_;
  std::deque<PlacedMark> marks_;
  std::uint64_t bytes_decoded_ = 0;
  std::uint64_t bytes_taken_ = 0;
  State state_ = State::plain;
};
