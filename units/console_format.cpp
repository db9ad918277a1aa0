/*
 * Picks the text form by the element's tag, which also tells which union member may be read.
 */
#include "units/console_format.h"

#include "toolkit/format.h"

std::string VarRecText(const TVarRec& arg) {
  switch (arg.VType) {
    case TVarRec::vtInteger:
      return Format("%d", {arg.VInteger});
    case TVarRec::vtBoolean:
      return arg.VBoolean ? "true" : "false";
    case TVarRec::vtChar:
      return std::string(1, arg.VChar);
    case TVarRec::vtExtended:
      return Format("%g", {arg.VExtended});
    case TVarRec::vtInt64:
      // The cast supplies the floating-point value that "%g" takes; beyond 2^53 it can round.
      return Format("%g", {static_cast<double>(arg.VInt64)});
    case TVarRec::vtString:
      return *arg.VString;
    case TVarRec::vtPChar:
      return arg.VPChar ? arg.VPChar : "";
    case TVarRec::vtPointer:
      return Format("%8.8p", {arg.VPointer});
  }
  // Reached only by a tag outside the enumeration.
  return "???";
}
