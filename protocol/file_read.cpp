// Reading whole files: their size, then their bytes in pieces.

#include <algorithm>
#include <filesystem>
#include <memory>

#include "protocol/file_names.h"

namespace {
struct ClosesFile {
  // unique_ptr skips its deleter for a null pointer, so fclose never gets one.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
}  // namespace

bool names_a_regular_file(const std::string& path) {
  // The overload with an error code reports a failed lookup as false instead of throwing.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::FILE* open_regular_file_to_read(const std::string& path) {
  if (!names_a_regular_file(path)) return nullptr;
  return std::fopen(path.c_str(), "rb");
}

long open_file_size(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return size;
}

bool read_file_pieces(std::FILE* file, void* buffer, std::size_t size, std::size_t piece_size) {
  auto* into = static_cast<unsigned char*>(buffer);
  for (std::size_t done = 0; done < size;) {
    // The last piece is cut to what is left: 25000 bytes in pieces of 10000 arrive as 10000, 10000
    // and 5000. piece_size must be above 0, or done would never advance.
    const std::size_t piece = std::min(piece_size, size - done);
    if (std::fread(into + done, 1, piece, file) != piece) return false;
    done += piece;
  }
  return true;
}

bool read_whole_file(const std::string& path, std::size_t piece_size, std::vector<char>& text) {
  text.clear();
  // Closed also when the buffer cannot be had.
  const std::unique_ptr<std::FILE, ClosesFile> file(open_regular_file_to_read(path));
  if (file == nullptr) return false;
  const long size = open_file_size(file.get());
  // An empty file is refused just like a failed size query.
  if (size <= 0) return false;
  // One byte more than the file holds, for the terminator, so text.size() - 1 is the file's
  // length.
  text.resize(static_cast<std::size_t>(size) + 1);
  if (!read_file_pieces(file.get(), text.data(), static_cast<std::size_t>(size), piece_size)) {
    text.clear();
    return false;
  }
  text.back() = '\0';
  return true;
}
