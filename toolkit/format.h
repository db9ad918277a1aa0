#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// One argument of Format: an integer, a float, a text or an address.
class FormatArg {
 public:
  FormatArg(int value) : value_(static_cast<long long>(value)) {}
  FormatArg(unsigned value) : value_(static_cast<long long>(value)) {}
  FormatArg(long value) : value_(static_cast<long long>(value)) {}
  FormatArg(unsigned long value) : value_(static_cast<long long>(value)) {}
  FormatArg(long long value) : value_(value) {}
  FormatArg(unsigned long long value) : value_(static_cast<long long>(value)) {}
  FormatArg(double value) : value_(value) {}
  FormatArg(long double value) : value_(static_cast<double>(value)) {}
  FormatArg(char value) : value_(std::string(1, value)) {}
  FormatArg(const char* value) : value_(std::string(value ? value : "")) {}
  FormatArg(const std::string& value) : value_(value) {}
  FormatArg(std::string_view value) : value_(std::string(value)) {}
  FormatArg(const void* value) : value_(value) {}

  const std::variant<long long, double, std::string, const void*>& value() const { return value_; }

 private:
  std::variant<long long, double, std::string, const void*> value_;
};

// The toolkit's Format. Each conversion is
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with width and precision digits or "*" (taken from the arguments), and the types
//   d  decimal integer; the precision is the least number of digits ("%3.3d" of 7: 007)
//   u  the same, unsigned
//   x  hexadecimal integer in upper-case digits ("%2.2x" of 13: 0D; -1: FFFFFFFF)
//   p  an address in upper-case hexadecimal, at least 8 digits ("%8.8p")
//   s  a text; the precision is the most characters taken
//   g  general float: 15 significant digits (or the precision), trailing zeros removed,
//      fixed notation while the integer part has at most that many digits and the value
//      is at least 0.00001, else scientific ("1E20", "1.5E-7")
//   e, f, n  scientific ("1.00000000000000E+003"), fixed and fixed with thousands
//      separators; m  the locale's currency form
// Floats use the locale's decimal separator; "%%" is a percent sign. A conversion that
// does not fit its argument, or an argument missing, raises EConvertError.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);
