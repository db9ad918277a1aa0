#include "protocol/file_read.h"

#include <algorithm>

long open_file_size(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return size;
}

bool read_file_pieces(std::FILE* file, void* buffer, std::size_t size, std::size_t piece_size) {
  auto* into = static_cast<unsigned char*>(buffer);
  for (std::size_t done = 0; done < size;) {
    const std::size_t piece = std::min(piece_size, size - done);
    if (std::fread(into + done, 1, piece, file) != piece) return false;
    done += piece;
  }
  return true;
}
