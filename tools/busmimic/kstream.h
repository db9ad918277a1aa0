#pragma once

#include <cstdint>
#include <memory>

// A growable byte buffer: append, insert and remove in the middle, whole-file load and
// save. Sizes are 32-bit; a buffer of 512 MiB or more is refused.
class KStream {
 public:
  KStream() = default;
  virtual ~KStream();
  KStream(const KStream&) = delete;
  KStream& operator=(const KStream&) = delete;

  virtual bool IsOk();
  virtual bool PutChar(std::uint8_t c);
  // False for no text or an empty one; else appends its characters without the NUL.
  virtual bool PutString(const char* text);
  virtual bool Write(const void* bytes, std::uint32_t n);
  // Opens n bytes at pos (n > 0) or removes -n bytes there (n < 0); a NUL follows the data.
  virtual bool MoveTail(std::uint32_t pos, std::int32_t n);
  // Sets the length, growing the buffer (zero-filled, in multiples of 8) when needed.
  virtual bool SetSize(std::uint32_t n);
  // Replaces the content by the file, at most `max` bytes unless max is 0; three NUL bytes
  // follow the data. False, with the stream empty, when nothing could be read.
  virtual bool LoadFromFile(const char* path, std::uint32_t max);
  virtual bool SaveToFile(const char* path);

  // Capacity at least n: grows to twice n, at least 2000 bytes.
  bool Reserve(std::uint32_t n);
  // Room for n more bytes: grows by 2000 bytes (or n, when that is more).
  bool Grow(std::uint32_t n);
  // Replaces `replaced` bytes at pos by the n given bytes.
  bool WriteAt(const void* bytes, std::uint32_t pos, std::uint32_t n, std::uint32_t replaced);
  // The byte at pos; 0 at or beyond the length.
  std::uint8_t GetChar(std::uint32_t pos) const { return pos < length_ ? data_[pos] : 0; }
  bool PutCharAt(std::uint32_t pos, std::uint8_t c);

  const std::uint8_t* Data() const { return data_.get(); }
  std::uint32_t Capacity() const { return capacity_; }
  std::uint32_t Length() const { return length_; }

  static constexpr std::uint32_t size_limit = 0x20000000;  // 512 MiB

 private:
  // Reserve for sizes past 32 bits, which MoveTail can ask for.
  bool Reserve64(std::uint64_t n);
  // Grows the buffer to `n` bytes (through SetSize) keeping the length as it was.
  bool GrowKeepingLength(std::uint64_t n);

  std::unique_ptr<std::uint8_t[]> data_;
  std::uint32_t capacity_ = 0;
  std::uint32_t length_ = 0;
};
