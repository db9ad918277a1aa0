/*
 * Works on paths and on whole files opened through C stdio. A load runs in a fixed order:
 * open_for_read gives the file, file_size its length, and read_file_chunks then fills a buffer the
 * caller has already allocated for that many bytes. Failures come back as null, 0 or false, and
 * nothing is printed here.
 */
#include "tools/busmimic/file_helpers.h"

#include <cstring>
#include <string>

#include "protocol/file_names.h"

namespace {

constexpr std::size_t expand_limit = 200;
constexpr std::size_t expand_buffer_size = 500;

}  // namespace

const char* file_extension(const char* name) {
  if (name == nullptr) return "";
  const std::size_t length = std::strlen(name);
  // The index stops at 1, so ".log" alone has no extension, while "a.b.log" gives ".log".
  for (std::size_t i = length; i-- > 1;) {
    if (name[i] == '.') return name + i;
    if (name[i] == '/' || name[i] == '\\') break;
  }
  return name + length;
}

void expand_home(char* path, std::size_t size) {
  if (path == nullptr || path[0] != '~') return;
  const std::string folder = home_folder();
  if (folder.empty()) return;
  const std::size_t rest = std::strlen(path + 1);
  // The 1 is the terminator: a folder of 10 bytes and a rest of 5 need a size of 16.
  if (folder.size() + rest + 1 > size) return;
  // The rest moves first, NUL included, because the folder is then written over its old place; the
  // two ranges may overlap.
  std::memmove(path + folder.size(), path + 1, rest + 1);
  std::memcpy(path, folder.data(), folder.size());
}

bool is_regular_file(const char* path) {
  if (path == nullptr) return false;
  return names_a_regular_file(file_path_keeping_tilde(path));
}

std::uint32_t file_size(std::FILE* file) {
  if (file == nullptr) return 0;
  const long end = open_file_size(file);
  if (end < 0 || static_cast<unsigned long>(end) > 0xFFFFFFFFul) return 0;
  return static_cast<std::uint32_t>(end);
}

bool read_file_chunks(std::FILE* file, std::unique_ptr<std::uint8_t[]>& buffer,
                      std::uint32_t& size) {
  if (read_file_pieces(file, buffer.get(), size, file_chunk_size)) return true;
  buffer.reset();
  size = 0;
  return false;
}

std::FILE* open_for_read(const char* path) {
  if (path == nullptr) return nullptr;
  std::string chosen(path);
  // At most 199 characters and a NUL go into the 500 bytes, which leaves expand_home room for the
  // folder.
  if (chosen.size() < expand_limit) {
    char working[expand_buffer_size];
    std::memcpy(working, path, chosen.size() + 1);
    expand_home(working, sizeof working);
    chosen = working;
  }
  return open_regular_file_to_read(file_path_keeping_tilde(chosen.c_str()));
}

bool write_file(const char* path, const void* bytes, std::uint32_t n) {
  if (path == nullptr || bytes == nullptr) return false;
  std::FILE* file = std::fopen(file_path_keeping_tilde(path).c_str(), "wb");
  if (file == nullptr) return false;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  std::uint32_t done = 0;
  while (done < n) {
    const std::uint32_t piece = n - done < file_chunk_size ? n - done : file_chunk_size;
    const std::size_t written = std::fwrite(from + done, 1, piece, file);
    done += static_cast<std::uint32_t>(written);
    if (written != piece) break;
  }
  // fclose writes out what stdio still buffers, so a full disk may show only here.
  const bool closed = std::fclose(file) == 0;
  return done == n && closed;
}
