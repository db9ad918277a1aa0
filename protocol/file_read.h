#pragma once

#include <cstddef>
#include <cstdio>

// Reading a whole file: its size, then its bytes in pieces.

// The size of an open file, found by seeking to its end; the file is left at its start.
// -1 when either seek fails.
long open_file_size(std::FILE* file);

// Reads `size` bytes into `buffer` in pieces of at most `piece_size` bytes; false when a
// piece comes back short, so that not all bytes arrived.
bool read_file_pieces(std::FILE* file, void* buffer, std::size_t size, std::size_t piece_size);
