#include "tools/busquery/typed_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/escaped_text.h"
#include "tools/busquery/busquery_options.h"

namespace {

struct TypedLineCase {
  const char* typed;
  bool sent;
  const char* text;  // what goes to the server when sent
};

// The typed text with its line ends written as escapes, for the test's name.
std::ostream& operator<<(std::ostream& out, const TypedLineCase& c) {
  return print_escaped(out, c.typed);
}

// prepare_typed_line on a copy of the typed text in a buffer of the program's size.
struct Prepared {
  bool sent;
  std::string text;
};

Prepared prepare(const std::string& typed) {
  char line[typed_line_buffer_size];
  std::memset(line, '#', sizeof line);
  std::memcpy(line, typed.c_str(), typed.size() + 1);
  const bool sent = prepare_typed_line(line);
  return {sent, line};
}

class TypedLine : public testing::TestWithParam<TypedLineCase> {};

TEST_P(TypedLine, EndsTheDialogueOrGivesTheTextToSend) {
  const TypedLineCase& c = GetParam();
  const Prepared prepared = prepare(c.typed);
  EXPECT_EQ(prepared.sent, c.sent);
  if (c.sent) {
    EXPECT_EQ(prepared.text, c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, TypedLine,
    testing::Values(
        // Ten bytes get their sum; the full stop at the end is dropped first.
        TypedLineCase{"0d 00 0d 01 00 0b 00 00 00 00\n", true,
                      "0d 00 0d 01 00 0b 00 00 00 00 00 26"},
        TypedLineCase{"0d 00 0d 01 00 0b 00 00 00 00.\n", true,
                      "0d 00 0d 01 00 0b 00 00 00 00 00 26"},
        TypedLineCase{"0d000d01000b00000000\r\n", true, "0d000d01000b00000000 00 26"},
        TypedLineCase{"0D.00.0D.01.00.0B.00.00.00.00\n", true,
                      "0D.00.0D.01.00.0B.00.00.00.00 00 26"},
        // The sum's high byte: ten bytes 0xff add up to 0x09f6.
        TypedLineCase{"ff ff ff ff ff ff ff ff ff ff\n", true,
                      "ff ff ff ff ff ff ff ff ff ff 09 f6"},
        // A full telegram with its sum (even a wrong one) goes as typed.
        TypedLineCase{"0d 00 0d 01 00 0b 00 00 00 00 00 26\n", true,
                      "0d 00 0d 01 00 0b 00 00 00 00 00 26"},
        TypedLineCase{"0d000d01000b000000000027. .\n", true, "0d000d01000b000000000027"},
        // 20 digits that are not ten pairs go as typed.
        TypedLineCase{"0d 0 0d 01 00 0b 00 00 00 00 0\n", true, "0d 0 0d 01 00 0b 00 00 00 00 0"},
        TypedLineCase{"0d-00-0d-01-00-0b-00-00-00-00\n", true, "0d-00-0d-01-00-0b-00-00-00-00"},
        // Fewer or more than 20 digits: as typed.
        TypedLineCase{"0d 00 0d 01 00 0b 00 00 00\n", true, "0d 00 0d 01 00 0b 00 00 00"},
        TypedLineCase{"0d 00 0d 01 00 0b 00 00 00 00 0\n", true, "0d 00 0d 01 00 0b 00 00 00 00 0"},
        // Ten pairs followed by a letter that is no digit: the parse stops after ten bytes.
        TypedLineCase{"0d000d01000b00000000 x\n", true, "0d000d01000b00000000 x 00 26"},
        // Leading line feeds, returns and blanks are dropped, and so are trailing ones.
        TypedLineCase{"\r\n  \r hello . \r\n", true, "hello"}, TypedLineCase{"...\n", true, ""},
        TypedLineCase{"En\n", true, "En"}, TypedLineCase{"Quit\n", true, "Quit"},
        TypedLineCase{"e\n", true, "e"},
        // End words, after leading blanks: "en..." and "q..." in lower case, or nothing.
        TypedLineCase{"end\n", false, ""}, TypedLineCase{"ende\n", false, ""},
        TypedLineCase{"en", false, ""}, TypedLineCase{"   quit\n", false, ""},
        TypedLineCase{"q", false, ""}, TypedLineCase{"\n", false, ""},
        TypedLineCase{"   \r\n", false, ""}, TypedLineCase{"", false, ""}));

TEST(TypedLineSum, FitsAfterTheLongestLineRead) {
  // A line of the longest length read at once with exactly 20 digits: the sum, the line feed
  // that sending appends and the NUL still fit, and nothing beyond the buffer is touched.
  std::string typed = "0d 00 0d 01 00 0b 00 00 00 00 ";
  typed.append(typed_line_max - typed.size(), 'x');
  char line[typed_line_buffer_size + 1];
  line[typed_line_buffer_size] = '!';
  std::memcpy(line, typed.c_str(), typed.size() + 1);
  ASSERT_TRUE(prepare_typed_line(line));
  const std::string text = line;
  EXPECT_EQ(text.size(), typed_line_max + telegram_sum_text_length);
  EXPECT_EQ(text.substr(text.size() - 6), " 00 26");
  EXPECT_LE(text.size() + 2, typed_line_buffer_size);
  EXPECT_EQ(line[typed_line_buffer_size], '!');
}

// Each line read from the input: what it gave and the text kept.
std::vector<std::pair<TypedRead, std::string>> read_all(const std::string& input) {
  std::FILE* file = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  std::vector<std::pair<TypedRead, std::string>> lines;
  if (file == nullptr) return lines;
  char line[typed_line_buffer_size];
  for (TypedRead read; (read = read_typed_line(file, line)) != TypedRead::end;) {
    lines.emplace_back(read, std::string(line, std::strlen(line)));
    if (lines.size() > 10) break;
  }
  std::fclose(file);
  return lines;
}

TEST(ReadTypedLine, ALineIsWhatEndsAtItsLineFeed) {
  using Lines = std::vector<std::pair<TypedRead, std::string>>;
  const std::string longest(typed_line_max, 'a');
  const std::string hex_run = std::string(10000, '0');
  const struct {
    const char* what;
    std::string input;
    Lines lines;
  } cases[] = {
      {"two lines, the last without its line feed",
       "one\r\ntwo",
       {{TypedRead::line, "one\r"}, {TypedRead::line, "two"}}},
      {"an empty line", "\nend\n", {{TypedRead::line, ""}, {TypedRead::line, "end"}}},
      {"the longest line whole",
       longest + "\nq\n",
       {{TypedRead::line, longest}, {TypedRead::line, "q"}}},
      {"one more is cut", longest + "b\nq\n", {{TypedRead::cut, longest}, {TypedRead::line, "q"}}},
      {"10000 characters are one line",
       hex_run + "\nq\n",
       {{TypedRead::cut, hex_run.substr(0, typed_line_max)}, {TypedRead::line, "q"}}},
      {"a NUL byte at the start",
       std::string("\0abc\nq\n", 7),
       {{TypedRead::holds_nul, ""}, {TypedRead::line, "q"}}},
      {"a NUL byte alone at the end", std::string("\0", 1), {{TypedRead::holds_nul, ""}}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.input), c.lines) << c.what;
}

TEST(TypedLineDigits, CountsOnlyHexadecimalDigits) {
  EXPECT_EQ(count_hex_digits("0123456789abcdefABCDEF"), 22);
  EXPECT_EQ(count_hex_digits("ghGH xyz .-:"), 0);
  EXPECT_EQ(count_hex_digits(""), 0);
}

struct ArgumentsCase {
  std::vector<const char*> words;  // after the program name
  const char* host;
  bool usage;
};

std::ostream& operator<<(std::ostream& out, const ArgumentsCase& c) {
  if (c.words.empty()) return out << "(no arguments)";
  for (const char* word : c.words) out << word << ' ';
  return out;
}

class BusqueryArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(BusqueryArguments, GiveTheHostAndWhetherToShowUsage) {
  const ArgumentsCase& c = GetParam();
  std::vector<const char*> argv{"busquery"};
  argv.insert(argv.end(), c.words.begin(), c.words.end());
  const BusqueryOptions options =
      read_busquery_arguments(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(options.host, c.host);
  EXPECT_EQ(options.show_usage, c.usage);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, BusqueryArguments,
    testing::Values(ArgumentsCase{{"192.168.0.7"}, "192.168.0.7", false},
                    ArgumentsCase{{"canserver", "binary_protocol"}, "canserver", false},
                    ArgumentsCase{{}, local_host_name, true},
                    ArgumentsCase{{"binary_protocol"}, local_host_name, true},
                    ArgumentsCase{{"a", "b"}, local_host_name, true},
                    ArgumentsCase{
                        {"a", "binary_protocol", "binary_protocol"}, local_host_name, true},
                    // Only a last word that is exactly "binary_protocol" is dropped.
                    ArgumentsCase{{"a", "Binary_protocol"}, local_host_name, true},
                    ArgumentsCase{{"binary_protocol", "a"}, local_host_name, true}));

}  // namespace
