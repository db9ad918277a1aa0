#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// One element of a written list, tagged with its kind.
struct TVarRec {
  enum Kind { vtInteger, vtBoolean, vtChar, vtExtended, vtString, vtPChar, vtPointer, vtInt64 };

  TVarRec(std::int32_t value) : VType(vtInteger), VInteger(value) {}
  TVarRec(bool value) : VType(vtBoolean), VBoolean(value) {}
  TVarRec(char value) : VType(vtChar), VChar(value) {}
  TVarRec(double value) : VType(vtExtended), VExtended(value) {}
  TVarRec(const std::string& value) : VType(vtString), VString(&value) {}
  TVarRec(const char* value) : VType(vtPChar), VPChar(value) {}
  TVarRec(const void* value) : VType(vtPointer), VPointer(value) {}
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
    std::int64_t VInt64;
  };
};

using TVarArgs = std::initializer_list<TVarRec>;

// One element as its kind prints: integers "%d", Booleans "true" or "false", floats and
// 64-bit integers "%g", pointers "%8.8p", characters and texts (also one given by address,
// whole) as they are.
std::string VarRecText(const TVarRec& arg);
