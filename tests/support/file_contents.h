#pragma once

#include <fstream>
#include <iterator>
#include <string>

// The bytes of a whole file; empty when it cannot be read.
inline std::string file_contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
