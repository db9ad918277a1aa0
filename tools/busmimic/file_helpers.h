#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// The tail of `name` from its extension's dot on, or an empty text (the end of the name).
// The first character never starts an extension, and a dot before the last slash or
// backslash is none. No name gives "".
const char* file_extension(const char* name);

// Replaces a leading '~' of the text in `path` (room for `size` bytes, terminator included)
// by the user's profile folder; a result that would not fit leaves the path as it was.
void expand_home(char* path, std::size_t size);

bool is_regular_file(const char* path);

// Size of an open file (the position of its end); 0 for none, on failure, or for a size
// that does not fit 32 bits. The file is left at its start.
std::uint32_t file_size(std::FILE* file);

// Reads `size` bytes into `buffer` in pieces of at most 8 MiB. A short piece frees the
// buffer, sets size to 0 and gives false.
bool read_file_chunks(std::FILE* file, std::unique_ptr<std::uint8_t[]>& buffer,
                      std::uint32_t& size);

// Opens a regular file for reading, binary; a path shorter than 200 characters has its
// leading '~' expanded. Null when the path names no regular file.
std::FILE* open_for_read(const char* path);

// Writes n bytes to a new file in pieces of at most 8 MiB; the path is taken literally
// (no '~' expansion). True when all n bytes were written.
bool write_file(const char* path, const void* bytes, std::uint32_t n);

inline constexpr std::uint32_t file_chunk_size = 8388608;
