/*
 * Keeps the bytes in one heap buffer with a length and a capacity. Block writes go through
 * WriteAt, which has MoveTail open or close the gap before it copies; PutChar makes room with Grow
 * and stores directly. Growth on either way ends in SetSize, which allocates the new buffer, while
 * LoadFromFile puts in one of its own. A pointer from Data() is therefore good only until the
 * buffer is next replaced.
 */
#include "tools/busmimic/kstream.h"

#include <cstdio>
#include <cstring>

#include "tools/busmimic/file_helpers.h"

namespace {

constexpr std::uint32_t growth_step = 2000;
constexpr std::uint32_t load_padding = 3;

std::uint32_t round_up_to_8(std::uint32_t n) { return (n + 7u) & ~7u; }

}  // namespace

KStream::~KStream() { SetSize(0); }

bool KStream::IsOk() { return true; }

bool KStream::PutChar(std::uint8_t c) {
  if (!Grow(1)) return false;
  return PutCharAt(length_, c);
}

bool KStream::PutString(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  const std::size_t n = std::strlen(text);
  if (n >= size_limit) return false;
  return Write(text, static_cast<std::uint32_t>(n));
}

bool KStream::Write(const void* bytes, std::uint32_t n) { return WriteAt(bytes, length_, n, 0); }

bool KStream::MoveTail(std::uint32_t pos, std::int32_t n) {
  // Nothing to move also means no bounds check and no new NUL.
  if (n == 0) return true;
  const std::int64_t delta = n;
  if (pos > length_ || (delta < 0 && -delta > length_)) return false;
  const std::uint32_t tail = length_ - pos;
  if (delta > 0) {
    // The 1 is room for the NUL written below: length 10 and n 5 ask for 16 bytes.
    if (!Reserve64(std::uint64_t{length_} + static_cast<std::uint64_t>(delta) + 1)) return false;
    std::memmove(data_.get() + pos + delta, data_.get() + pos, tail);
  } else {
    const std::uint32_t removed = static_cast<std::uint32_t>(-delta);
    // With length 10 and pos 8, removing 2 bytes is allowed and removing 3 is refused.
    if (removed > tail) return false;
    std::memmove(data_.get() + pos, data_.get() + pos + removed, tail - removed);
  }
  length_ = static_cast<std::uint32_t>(std::int64_t{length_} + delta);
  data_[length_] = 0;
  return true;
}

bool KStream::SetSize(std::uint32_t n) {
  length_ = n;
  if (n == 0) {
    data_.reset();
    capacity_ = 0;
    return true;
  }
  // Within the capacity only the length changes; bytes that come back into range keep their old
  // values.
  if (n <= capacity_) return true;
  // A refused size drops the whole content, not just the request.
  if (n >= size_limit) {
    std::printf("KStream::SetSize: new size of %u\n", n);
    data_.reset();
    capacity_ = 0;
    length_ = 0;
    return false;
  }
  const std::uint32_t grown = round_up_to_8(n);
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[grown]());
  // Copies by the old capacity, since length_ already holds the new size and would read past the
  // old buffer.
  if (data_) std::memcpy(buffer.get(), data_.get(), capacity_);
  data_ = std::move(buffer);
  capacity_ = grown;
  return true;
}

bool KStream::LoadFromFile(const char* path, std::uint32_t max) {
  SetSize(0);
  std::FILE* file = open_for_read(path);
  if (file == nullptr) return false;
  std::uint32_t size = file_size(file);
  if (max != 0 && max < size) size = max;
  if (size > 0 && size <= 0xFFFFFFFFu - load_padding) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size + load_padding]);
    // On a short read the call frees the buffer and zeroes size, so data_ stays null and the
    // result is false, as for an empty file.
    if (buffer && read_file_chunks(file, buffer, size)) {
      std::memset(buffer.get() + size, 0, load_padding);
      data_ = std::move(buffer);
      capacity_ = size + load_padding;
      length_ = size;
    }
  }
  std::fclose(file);
  return data_ != nullptr;
}

// After SetSize(0) there is no buffer, and write_file refuses null bytes, so no file is made.
bool KStream::SaveToFile(const char* path) { return write_file(path, data_.get(), length_); }

bool KStream::Reserve(std::uint32_t n) { return Reserve64(n); }

bool KStream::Grow(std::uint32_t n) {
  const std::uint64_t needed = std::uint64_t{length_} + n;
  if (needed <= capacity_) return true;
  // With 2000 bytes full, one more character grows the buffer to 4000.
  const std::uint64_t step = n > growth_step ? n : growth_step;
  return GrowKeepingLength(std::uint64_t{length_} + step);
}

bool KStream::WriteAt(const void* bytes, std::uint32_t pos, std::uint32_t n,
                      std::uint32_t replaced) {
  if (bytes == nullptr && n != 0) return false;
  // The replaced bytes must lie inside the data, or the copy below would run past it.
  if (pos > length_ || replaced > length_ - pos) return false;
  // Only the difference shifts the tail: putting 5 bytes in place of 3 moves it by 2, and the copy
  // then covers the 3 old ones. The source must not lie in this stream, whose buffer MoveTail may
  // replace.
  const std::int64_t delta = std::int64_t{n} - std::int64_t{replaced};
  if (delta > INT32_MAX || delta < INT32_MIN) return false;
  if (!MoveTail(pos, static_cast<std::int32_t>(delta))) return false;
  if (n != 0) std::memcpy(data_.get() + pos, bytes, n);
  return true;
}

bool KStream::PutCharAt(std::uint32_t pos, std::uint8_t c) {
  if (!data_ || pos >= capacity_) return false;
  data_[pos] = c;
  if (pos + 1 > length_) length_ = pos + 1;
  return true;
}

bool KStream::Reserve64(std::uint64_t n) {
  if (capacity_ < n) {
    // Asking for 700 gives 2000 and for 1500 gives 3000; doubling also means that growth to 256
    // MiB or more is refused.
    std::uint64_t wanted = 2 * n;
    if (wanted < growth_step) wanted = growth_step;
    if (!GrowKeepingLength(wanted)) return false;
  }
  return data_ != nullptr;
}

bool KStream::GrowKeepingLength(std::uint64_t n) {
  const std::uint32_t kept = length_;
  // Sizes past 32 bits are asked for as the largest one, which SetSize refuses.
  const std::uint32_t asked = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n);
  // A refusal has emptied the stream, so the old length must not be put back.
  if (!SetSize(asked)) return false;
  length_ = kept;
  return true;
}
