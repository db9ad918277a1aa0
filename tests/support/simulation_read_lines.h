#pragma once

// Quendel's bridge in "Simulation" beside a console that is held: the reads a ComfortSoft
// stand-in sends from the built-in table, the lines the console and the telegram log get
// for them, and the check of what a console gets once it takes output again.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/comfortsoft_standin.h"
#include "tests/support/text_lines.h"

// A read of the built-in table and the lines it gives, with the filters "CAN Sendetelegramm"
// and "CAN Empfangstelegramm" ticked beside "Elster-Tabelle".
struct ReadCase {
  CsTelegram request;
  CsTelegram answer;
  std::string console;  // what the console shows for it
  std::string log;      // what the telegram log holds for it
};

inline const std::vector<ReadCase>& read_cases() {
  static const std::vector<ReadCase> cases = {
      {cs_read_telegram(0x180, 0x000c), cs_read_answer_telegram(0x180, 0x000c, 0x00d7),
       "send:      680 00 [7] 31 00 fa 00 0c 00 00     1......\n"
       "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"
       "recv:      180 00 [7] d2 00 fa 00 0c 00 d7     .......\n",
       "send: 0d 00 03 01 00 fa 00 0c 00 00 01 17\n"
       "send:      680 00 [7] 31 00 fa 00 0c 00 00     1......\n"
       "recv: 03 00 0d 02 00 fa 00 0c 00 d7 01 ef\n"
       "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"},
      {cs_read_telegram(0x180, 0x0001), cs_read_answer_telegram(0x180, 0x0001, 0x8000),
       "send:      680 00 [7] 31 00 fa 00 01 00 00     1......\n"
       "Elster 180.0001.8000: FEHLERMELDUNG = not available\n"
       "recv:      180 00 [7] d2 00 fa 00 01 80 00     .......\n",
       "send: 0d 00 03 01 00 fa 00 01 00 00 01 0c\n"
       "send:      680 00 [7] 31 00 fa 00 01 00 00     1......\n"
       "recv: 03 00 0d 02 00 fa 00 01 80 00 01 8d\n"
       "Elster 180.0001.8000: FEHLERMELDUNG = not available\n"},
  };
  return cases;
}

// The identification, answered by the bridge itself, as the console and the log show it.
inline const std::string identification_console =
    "send:      680 00 [7] d1 00 0b 00 00 00 00     .......\n";
inline const std::string identification_log =
    "send: 0d 00 0d 01 00 0b 00 00 00 00 00 26\n"
    "send:      680 00 [7] d1 00 0b 00 00 00 00     .......\n";

// The reads of the run, the table's cases in turn: more lines than a held console's stream
// keeps, so that some are left out.
inline constexpr int reads_while_held = 165;

// Everything the bridge prints to its console in a run of `reads_while_held` reads whose
// identification was answered `identifications` times, with "Stopp" at the end.
inline std::string printed_in_run(int identifications) {
  std::string printed = "Kennwort: 18951  Version: 74-07\n";
  for (int answer = 0; answer < identifications; ++answer) printed += identification_console;
  for (int read = 0; read < reads_while_held; ++read)
    printed += read_cases()[read % read_cases().size()].console;
  return printed + "== stop\n";
}

// What the telegram log holds after that run.
inline std::string logged_in_run(int identifications) {
  std::string logged;
  for (int answer = 0; answer < identifications; ++answer) logged += identification_log;
  for (int read = 0; read < reads_while_held; ++read)
    logged += read_cases()[read % read_cases().size()].log;
  return logged;
}

// The lines of `text`, a last one without its line end among them.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::string rest;
  std::vector<std::string> lines = text_lines::whole_lines(text, &rest);
  if (!rest.empty()) lines.push_back(rest);
  return lines;
}

// The first line in which `got` differs from `expected`, for a failure's message.
inline std::string first_difference(const std::string& got, const std::string& expected) {
  const std::vector<std::string> got_lines = lines_of(got);
  const std::vector<std::string> expected_lines = lines_of(expected);
  for (std::size_t at = 0; at < std::min(got_lines.size(), expected_lines.size()); ++at) {
    if (got_lines[at] != expected_lines[at])
      return "line " + std::to_string(at + 1) + ": " + got_lines[at] + " in place of " +
             expected_lines[at] + "\n";
  }
  return "none; the line counts differ";
}

// How many times `text` begins with `part`, one after the other.
inline int repeats_at_start(const std::string& text, const std::string& part) {
  int count = 0;
  while (text.compare(count * part.size(), part.size(), part) == 0) ++count;
  return count;
}

// What a held console shows once released, given a test for each line the program printed:
// runs of those lines, whole and in order from the first, and in place of the lines left out
// between runs (or after the last) one line with their exact count, so that no other line
// stands in for one left out nor a count for more or fewer lines than are missing; at least
// one was left out.
inline testing::AssertionResult is_kept_lines_and_count(
    const std::string& shown, const std::vector<std::function<bool(const std::string&)>>& printed) {
  std::string rest;
  const std::vector<std::string> got = text_lines::whole_lines(shown, &rest);
  if (got.empty() || !rest.empty())
    return testing::AssertionFailure() << "no whole line, or a line without its end: " << rest;
  std::size_t accounted = 0;
  int count_lines = 0;
  for (std::size_t at = 0; at < got.size(); ++at) {
    if (accounted < printed.size() && printed[accounted](got[at])) {
      ++accounted;
      continue;
    }
    const auto count = text_lines::left_out_count(got[at]);
    if (!count || *count <= 0 || accounted + static_cast<std::size_t>(*count) > printed.size())
      return testing::AssertionFailure()
             << "line " << at + 1 << ", \"" << got[at] << "\", in place of printed line "
             << accounted + 1 << " of " << printed.size();
    accounted += static_cast<std::size_t>(*count);
    ++count_lines;
    // The count stands for exactly the lines up to the next one shown.
    if (at + 1 < got.size() && (accounted >= printed.size() || !printed[accounted](got[at + 1])))
      return testing::AssertionFailure() << "\"" << got[at] << "\" then \"" << got[at + 1]
                                         << "\": not the count of the lines between";
  }
  if (count_lines == 0)
    return testing::AssertionFailure() << "no line was left out: " << accounted << " of "
                                       << printed.size() << " printed lines shown";
  if (accounted != printed.size())
    return testing::AssertionFailure()
           << accounted << " of " << printed.size() << " printed lines shown or counted";
  return testing::AssertionSuccess();
}

// The same, given every line the run printed.
inline testing::AssertionResult is_kept_lines_and_count(const std::string& shown,
                                                        const std::string& printed) {
  std::vector<std::function<bool(const std::string&)>> lines;
  for (const std::string& line : lines_of(printed))
    lines.emplace_back([line](const std::string& got) { return got == line; });
  return is_kept_lines_and_count(shown, lines);
}
