#pragma once

#include <string>
#include <string_view>

// The toolkit's integer conversion: optional leading blanks, an optional sign, then
// decimal digits or "$" followed by hexadecimal digits ("13", "$0d", "-7"). A hexadecimal
// value wraps to 32 bits ("$FFFFFFFF" is -1). Any other text, or a decimal value outside
// 32 bits, raises EConvertError "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);

// The text without its leading and trailing blanks and control characters (bytes up to 0x20).
std::string Trim(std::string_view text);

// Raises ERangeError unless low <= value <= high: the toolkit's range check of a value
// stored into a narrower field.
void RangeCheck(long long value, long long low, long long high);
