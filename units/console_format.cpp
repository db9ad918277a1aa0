#include "units/console_format.h"

#include <monetary.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "units/code_pages.h"

namespace {

struct Spec {
  bool left = false;
  int width = -1;
  int precision = -1;
  char type = 0;
};

std::optional<std::int64_t> AsInteger(const TVarRec& arg) {
  switch (arg.VType) {
    case TVarRec::vtInteger:
      return arg.VInteger;
    case TVarRec::vtInt64:
      return arg.VInt64;
    default:
      return std::nullopt;
  }
}

std::optional<double> AsFloat(const TVarRec& arg) {
  if (arg.VType == TVarRec::vtExtended) return arg.VExtended;
  return std::nullopt;
}

std::optional<std::string> AsText(const TVarRec& arg) {
  switch (arg.VType) {
    case TVarRec::vtString:
      return *arg.VString;
    case TVarRec::vtPChar:
      return arg.VPChar ? std::string(arg.VPChar) : std::string();
    case TVarRec::vtChar:
      return std::string(1, arg.VChar);
    case TVarRec::vtWideChar:
      return std::string(1, static_cast<char>(UnicodeToAnsi(arg.VWideChar)));
    default:
      return std::nullopt;
  }
}

std::string Printf(const char* format, auto... values) {
  int size = std::snprintf(nullptr, 0, format, values...);
  std::string text(size > 0 ? size : 0, '\0');
  if (size > 0) std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

// The general float form: 15 significant digits, exponents as E<digits> or E-<digits>.
std::string General(double value, int precision) {
  if (precision < 0 || precision > 15) precision = 15;
  std::string text = Printf("%.*G", precision, value);
  std::size_t e = text.find('E');
  if (e == std::string::npos) return text;
  int exponent = std::atoi(text.c_str() + e + 1);
  return text.substr(0, e) + Printf("E%d", exponent);
}

std::string Currency(double value) {
  char text[128];
  ssize_t size = strfmon(text, sizeof text, "%n", value);
  if (size < 0) return Printf("%.2f", value);
  return std::string(text, size);
}

std::string Pad(std::string text, const Spec& spec) {
  if (spec.width > static_cast<int>(text.size())) {
    std::string fill(spec.width - text.size(), ' ');
    text = spec.left ? text + fill : fill + text;
  }
  return text;
}

std::optional<std::string> Convert(const Spec& spec, const TVarRec& arg) {
  int precision = spec.precision;
  switch (spec.type) {
    case 'd':
    case 'u':
    case 'x': {
      std::optional<std::int64_t> value = AsInteger(arg);
      if (!value) return std::nullopt;
      if (spec.type == 'd')
        return Printf("%.*lld", precision < 0 ? 1 : precision, static_cast<long long>(*value));
      unsigned long long bits = arg.VType == TVarRec::vtInteger
                                    ? static_cast<std::uint32_t>(*value)
                                    : static_cast<std::uint64_t>(*value);
      return Printf(spec.type == 'u' ? "%.*llu" : "%.*llX", precision < 0 ? 1 : precision, bits);
    }
    case 'p': {
      if (arg.VType != TVarRec::vtPointer) return std::nullopt;
      return Printf(
          "%.*llX", precision < 8 ? 8 : precision,
          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(arg.VPointer)));
    }
    case 's': {
      std::optional<std::string> text = AsText(arg);
      if (!text) return std::nullopt;
      if (precision >= 0 && precision < static_cast<int>(text->size())) text->resize(precision);
      return text;
    }
    case 'g':
    case 'f':
    case 'e':
    case 'm': {
      std::optional<double> value = AsFloat(arg);
      if (!value) return std::nullopt;
      if (spec.type == 'g') return General(*value, precision);
      if (spec.type == 'm') return Currency(*value);
      if (spec.type == 'f') return Printf("%.*f", precision < 0 ? 2 : precision, *value);
      return Printf("%.*E", precision < 1 ? 14 : precision - 1, *value);
    }
    default:
      return std::nullopt;
  }
}

// Reads digits or a '*' (taken from the arguments) at text[i]; -1 when there are none.
bool ReadNumber(const std::string& text, std::size_t& i, const std::vector<TVarRec>& args,
                std::size_t& next, int& number) {
  if (i < text.size() && text[i] == '*') {
    ++i;
    if (next >= args.size() || args[next].VType != TVarRec::vtInteger) return false;
    number = args[next++].VInteger;
    return true;
  }
  number = -1;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number = (number < 0 ? 0 : number * 10) + (text[i++] - '0');
    if (number > 100000) return false;
  }
  return true;
}

std::optional<std::string> FormatOrFail(const std::string& fmt, TVarArgs list) {
  std::vector<TVarRec> args(list);
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      out += fmt[i];
      continue;
    }
    if (++i >= fmt.size()) return std::nullopt;
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    Spec spec;
    int number = -1;
    if (!ReadNumber(fmt, i, args, next, number)) return std::nullopt;
    if (i < fmt.size() && fmt[i] == ':') {
      if (number < 0) number = 0;
      next = number;
      ++i;
      number = -1;
    }
    if (i < fmt.size() && fmt[i] == '-') {
      spec.left = true;
      ++i;
    }
    if (number < 0 && !ReadNumber(fmt, i, args, next, number)) return std::nullopt;
    spec.width = number;
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      if (!ReadNumber(fmt, i, args, next, spec.precision)) return std::nullopt;
    }
    if (i >= fmt.size() || next >= args.size()) return std::nullopt;
    spec.type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
    std::optional<std::string> text = Convert(spec, args[next++]);
    if (!text) return std::nullopt;
    out += Pad(*text, spec);
  }
  return out;
}

}  // namespace

std::string FormatText(const std::string& Fmt, TVarArgs Args) {
  std::optional<std::string> text = FormatOrFail(Fmt, Args);
  if (text) return *text;
  return "Format '" + Fmt + "' invalid or incompatible with argument";
}

std::string VarRecText(const TVarRec& arg) {
  switch (arg.VType) {
    case TVarRec::vtInteger:
      return FormatText("%d", {arg.VInteger});
    case TVarRec::vtInt64:
      return General(static_cast<double>(arg.VInt64), 15);
    case TVarRec::vtBoolean:
      return arg.VBoolean ? "true" : "false";
    case TVarRec::vtExtended:
      return General(arg.VExtended, 15);
    case TVarRec::vtPointer:
      return FormatText("%8.8p", {arg.VPointer});
    default:
      return AsText(arg).value_or("???");
  }
}
