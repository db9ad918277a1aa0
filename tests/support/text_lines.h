#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading what a program printed, line by line, without std::regex (whose GCC 12 headers do
// not build warning-free under the sanitizers).
namespace text_lines {

// The whole lines of `text`, without their line ends; a last line without one is not whole
// and is given by `rest`.
inline std::vector<std::string> whole_lines(std::string_view text, std::string* rest = nullptr) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos;
       at = end + 1, end = text.find('\n', at))
    lines.emplace_back(text.substr(at, end - at));
  if (rest != nullptr) *rest = std::string(text.substr(at));
  return lines;
}

// The number that `line` is made of between `before` and `after` (digits of `base` alone),
// or nothing when the line has another form.
inline std::optional<long> number_between(std::string_view line, std::string_view before,
                                          std::string_view after, int base = 10) {
  if (!line.starts_with(before) || !line.ends_with(after) ||
      line.size() <= before.size() + after.size())
    return std::nullopt;
  const std::string_view digits =
      line.substr(before.size(), line.size() - before.size() - after.size());
  long number = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// The count of a console's "... N lines left out" line ("... 1 line left out" for one).
inline std::optional<long> left_out_count(std::string_view line) {
  const auto many = number_between(line, "... ", " lines left out");
  if (many && *many != 1) return many;
  const auto one = number_between(line, "... ", " line left out");
  if (one && *one == 1) return one;
  return std::nullopt;
}

// Whether `text` ends with a whole line that is a console's count of lines left out: what a
// console that was held shows last once it has taken all that waited.
inline bool ends_with_left_out_count(std::string_view text) {
  std::string rest;
  const std::vector<std::string> lines = whole_lines(text, &rest);
  return rest.empty() && !lines.empty() && left_out_count(lines.back()).has_value();
}

}  // namespace text_lines
