#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// One argument of a formatted write or of a written list, tagged with its kind.
struct TVarRec {
  enum Kind {
    vtInteger,
    vtBoolean,
    vtChar,
    vtExtended,
    vtString,
    vtPChar,
    vtPointer,
    vtWideChar,
    vtInt64
  };

  TVarRec(std::int32_t value) : VType(vtInteger), VInteger(value) {}
  TVarRec(std::uint32_t value) : VType(vtInteger), VInteger(static_cast<std::int32_t>(value)) {}
  TVarRec(bool value) : VType(vtBoolean), VBoolean(value) {}
  TVarRec(char value) : VType(vtChar), VChar(value) {}
  TVarRec(double value) : VType(vtExtended), VExtended(value) {}
  TVarRec(const std::string& value) : VType(vtString), VString(&value) {}
  TVarRec(const char* value) : VType(vtPChar), VPChar(value) {}
  TVarRec(const void* value) : VType(vtPointer), VPointer(value) {}
  TVarRec(char32_t value) : VType(vtWideChar), VWideChar(value) {}
  TVarRec(std::int64_t value) : VType(vtInt64), VInt64(value) {}

  Kind VType;
  union {
    std::int32_t VInteger;
    bool VBoolean;
    char VChar;
    double VExtended;
    const std::string* VString;
    const char* VPChar;
    const void* VPointer;
    char32_t VWideChar;
    std::int64_t VInt64;
  };
};

using TVarArgs = std::initializer_list<TVarRec>;

// Formats in the toolkit's conventions: "%[index:][-][width][.precision]type" with the types
// d u x (upper-case digits) s p (eight upper-case digits at least) g (15 significant digits)
// f e m (the locale's currency) and "%%". A specifier that does not fit its argument gives
// the text "Format '<Fmt>' invalid or incompatible with argument" instead of the result.
std::string FormatText(const std::string& Fmt, TVarArgs Args);

// One element of a written list, as its kind prints: integers "%d", Booleans "true" or
// "false", floats "%g", pointers "%8.8p", characters and texts (also one given by address,
// whole) as they are.
std::string VarRecText(const TVarRec& arg);
