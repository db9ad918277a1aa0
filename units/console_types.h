#pragma once

#include <cstdint>

#include "toolkit/messages.h"  // TPoint; a plain header, also in builds without windows

// A colour: red in the low byte, then green, then blue (as the toolkit's graphics hold it).
using TColor = std::uint32_t;

inline bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
