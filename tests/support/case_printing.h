#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

// Parameterised cases that carry a `name` print as that name, in test names and failure
// messages, instead of as raw object bytes. A test file brings the printer in beside its case
// type, where the test framework looks for it:
//
//   namespace {
//   using case_printing::PrintTo;
//   struct ArgsCase { const char* name; ... };
//   INSTANTIATE_TEST_SUITE_P(CommandLines, ArgsTest, testing::ValuesIn(cases), CaseName());
namespace case_printing {

template <class Case>
requires requires(const Case& c) {
  { c.name } -> std::convertible_to<std::string>;
}
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

}  // namespace case_printing

// The name part of a parameterised test: the case's own name.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};
