#pragma once

#include <cstdint>

// A colour: red in the low byte, then green, then blue; -1 marks "not set".
using TColor = std::int32_t;

// A cell position or a size in cells: column (or columns) and row (or rows).
struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
