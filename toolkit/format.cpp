#include "toolkit/format.h"

#include <monetary.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "toolkit/exceptions.h"

namespace {

struct Spec {
  bool left = false;
  // -1 stands for not given; the conversions that need a default choose their own.
  int width = -1;
  int precision = -1;
  char type = 0;
};

[[noreturn]] void bad_format(std::string_view format) {
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

std::string decimal_point() {
  const char* point = std::localeconv()->decimal_point;
  return point && *point ? point : ".";
}

std::string printf_text(const char* pattern, int precision, double value) {
  // Text beyond 511 characters is cut. The largest double has 309 digits before the separator, so
  // it takes a long precision to reach the limit.
  char text[512];
  std::snprintf(text, sizeof text, pattern, precision, value);
  return text;
}

// Drops trailing zeros of a fraction and then a bare decimal separator.
std::string without_trailing_zeros(std::string digits) {
  const std::string point = decimal_point();
  // Zeros of a whole number are kept, so 100 doesn't become 1; 2.500 becomes 2.5 and 2.000 becomes
  // 2.
  if (digits.find(point) == std::string::npos) return digits;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.size() >= point.size() &&
      digits.compare(digits.size() - point.size(), point.size(), point) == 0) {
    digits.resize(digits.size() - point.size());
  }
  return digits;
}

std::string special_float(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

std::string general_float(double value, int precision) {
  if (!std::isfinite(value)) return special_float(value);
  if (value == 0) return "0";
  if (precision <= 0 || precision > 18) precision = 15;
  const std::string sign = value < 0 ? "-" : "";
  const double magnitude = std::fabs(value);
  // The exponent is read from the rounded text, not from the value: 9.9999 at precision 3 prints
  // as 1.00e+01, so exponent 1 leaves 3 - 1 - 1 = 1 decimal, and 10.0 is trimmed to 10.
  const std::string scientific = printf_text("%.*e", precision - 1, magnitude);
  const size_t e = scientific.find('e');
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  if (exponent < precision && magnitude >= 0.00001) {
    return sign + without_trailing_zeros(printf_text("%.*f", precision - 1 - exponent, magnitude));
  }
  return sign + without_trailing_zeros(scientific.substr(0, e)) + "E" + std::to_string(exponent);
}

std::string exponent_float(double value, int precision) {
  if (!std::isfinite(value)) return special_float(value);
  if (precision <= 0 || precision > 18) precision = 15;
  std::string text = printf_text("%.*E", precision - 1, value);
  const size_t e = text.find('E');
  const char sign = text[e + 1];
  // printf gives at least two exponent digits; they are filled up to three, so E+03 becomes E+003.
  std::string exponent = text.substr(e + 2);
  while (exponent.size() < 3) exponent.insert(0, "0");
  return text.substr(0, e + 1) + sign + exponent;
}

std::string grouped(std::string digits) {
  const char* separator = std::localeconv()->thousands_sep;
  if (!separator || !*separator) separator = ",";
  const size_t point = digits.find(decimal_point());
  size_t end = point == std::string::npos ? digits.size() : point;
  // The sign is kept out of the groups, otherwise -123456 would become -,123,456. Working from the
  // right, 1234567.89 gets a separator at 4, then at 1.
  const size_t first = digits[0] == '-' ? 1 : 0;
  while (end > first + 3) {
    end -= 3;
    digits.insert(end, separator);
  }
  return digits;
}

std::string currency(double value, int precision) {
  if (precision < 0) precision = 2;
  char pattern[16];
  std::snprintf(pattern, sizeof pattern, "%%.%dn", precision);
  char text[256];
  // strfmon fails when the text doesn't fit its buffer; the number then goes out grouped, without
  // a currency sign.
  if (strfmon(text, sizeof text, pattern, value) < 0)
    return grouped(printf_text("%.*f", precision, value));
  return text;
}

// Digits with leading zeros up to at least `count` of them.
std::string zero_filled(std::string digits, int count) {
  if (count > 0 && digits.size() < static_cast<size_t>(count))
    digits.insert(0, count - digits.size(), '0');
  return digits;
}

std::string hexadecimal(long long value, int precision) {
  // Integers arrive as long long, so their original size is unknown. A negative value that fits 32
  // bits is written as 32 bits, -1 as FFFFFFFF; a lower one takes all 64, -2147483649 as
  // FFFFFFFF7FFFFFFF.
  const unsigned long long bits =
      value < 0 && value >= INT32_MIN
          ? static_cast<unsigned long long>(static_cast<uint32_t>(value))
          : static_cast<unsigned long long>(value);
  char text[32];
  std::snprintf(text, sizeof text, "%llX", bits);
  return zero_filled(text, precision);
}

std::string decimal(long long value, int precision, bool is_unsigned) {
  // Subtracting in unsigned arithmetic also gives the magnitude of the lowest long long, which has
  // no positive counterpart.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  std::string sign;
  if (is_unsigned && value < 0 && value >= INT32_MIN) {
    magnitude = static_cast<uint32_t>(value);
  } else if (value < 0) {
    sign = "-";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%llu", magnitude);
  // The sign goes on after the zeros and isn't counted by the precision: -7 at precision 3 is
  // -007.
  return sign + zero_filled(text, precision);
}

class Formatter {
 public:
  Formatter(std::string_view format, std::initializer_list<FormatArg> args)
      : format_(format), args_(args) {}

  std::string run() {
    std::string out;
    size_t at = 0;
    while (at < format_.size()) {
      const size_t percent = format_.find('%', at);
      if (percent == std::string_view::npos) {
        out.append(format_.substr(at));
        break;
      }
      out.append(format_.substr(at, percent - at));
      at = percent + 1;
      if (at < format_.size() && format_[at] == '%') {
        out += '%';
        ++at;
        continue;
      }
      const Spec spec = read_spec(at);
      out += padded(convert(spec), spec);
    }
    return out;
  }

 private:
  int read_number(size_t& at) {
    if (at < format_.size() && format_[at] == '*') {
      ++at;
      // A * needs an integer argument. A negative width from it means no padding, not left
      // alignment.
      const auto* value = std::get_if<long long>(&next().value());
      if (!value) bad_format(format_);
      return static_cast<int>(*value);
    }
    if (at >= format_.size() || format_[at] < '0' || format_[at] > '9') return -1;
    int number = 0;
    while (at < format_.size() && format_[at] >= '0' && format_[at] <= '9') {
      number = number * 10 + (format_[at++] - '0');
      // Checked after each digit, so the int can't overflow however long the run of digits is.
      if (number > 100000) bad_format(format_);
    }
    return number;
  }

  Spec read_spec(size_t& at) {
    Spec spec;
    // Digits are an index only if a colon follows, so they are scanned ahead: 12 in %12d is a
    // width, 1 in %1:d the second argument. Later conversions go on from there: "%1:s %s" takes
    // arguments 1 and 2, counted from 0.
    size_t digits_end = at;
    while (digits_end < format_.size() && format_[digits_end] >= '0' &&
           format_[digits_end] <= '9') {
      ++digits_end;
    }
    if (digits_end > at && digits_end < format_.size() && format_[digits_end] == ':') {
      next_ = static_cast<size_t>(read_number(at));
      ++at;
    }
    if (at < format_.size() && format_[at] == '-') {
      spec.left = true;
      ++at;
    }
    spec.width = read_number(at);
    if (at < format_.size() && format_[at] == '.') {
      ++at;
      spec.precision = read_number(at);
    }
    if (at >= format_.size()) bad_format(format_);
    spec.type = static_cast<char>(std::tolower(static_cast<unsigned char>(format_[at++])));
    return spec;
  }

  const FormatArg& next() {
    if (next_ >= args_.size()) bad_format(format_);
    return args_[next_++];
  }

  std::string convert(const Spec& spec) {
    // Integers and floats aren't converted into each other: 3 for %f or 1.5 for %d leaves the
    // switch and raises EConvertError, as does an unknown letter.
    const auto& value = next().value();
    const auto* integer = std::get_if<long long>(&value);
    const auto* real = std::get_if<double>(&value);
    switch (spec.type) {
      case 'd':
      case 'u':
        if (!integer) break;
        return decimal(*integer, spec.precision, spec.type == 'u');
      case 'x':
        if (!integer) break;
        return hexadecimal(*integer, spec.precision);
      case 'p':
        if (const auto* address = std::get_if<const void*>(&value)) {
          return hexadecimal(static_cast<long long>(reinterpret_cast<uintptr_t>(*address)),
                             spec.precision < 8 ? 8 : spec.precision);
        }
        break;
      case 's':
        if (const auto* text = std::get_if<std::string>(&value)) {
          return spec.precision >= 0 ? text->substr(0, spec.precision) : *text;
        }
        break;
      case 'g':
        if (!real) break;
        return general_float(*real, spec.precision);
      case 'e':
        if (!real) break;
        return exponent_float(*real, spec.precision);
      case 'f':
        if (!real) break;
        return printf_text("%.*f", spec.precision < 0 ? 2 : spec.precision, *real);
      case 'n':
        if (!real) break;
        return grouped(printf_text("%.*f", spec.precision < 0 ? 2 : spec.precision, *real));
      case 'm':
        if (!real) break;
        return currency(*real, spec.precision);
      default:
        break;
    }
    bad_format(format_);
  }

  static std::string padded(std::string text, const Spec& spec) {
    // The width is a least size in bytes; longer text is not cut.
    if (spec.width > 0 && text.size() < static_cast<size_t>(spec.width)) {
      const std::string fill(spec.width - text.size(), ' ');
      text = spec.left ? text + fill : fill + text;
    }
    return text;
  }

  std::string_view format_;
  std::vector<FormatArg> args_;
  size_t next_ = 0;
};

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  return Formatter(format, args).run();
}
