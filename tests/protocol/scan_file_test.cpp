/*
 * Checks saving the scan table as a C initialiser and loading it back. A load replaces the global
 * scan_data_table and scan_data_count, then builds scan_index, whose buckets point at runs of
 * rows; scan_index_built says whether that index may be used. Saving needs a table that is indexed
 * and not empty, so the order is load or install rows first, then save. The reader is lenient
 * about content and skips what is no row, whereas a file it can't read, or an empty one, leaves an
 * empty table without an index.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "protocol/scan_table.h"
#include "tests/support/file_contents.h"
#include "tests/support/scan_table_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// The two lines a saved file starts with. The reader drops the first one unseen, and the second
// has a brace but no numbers, so neither yields a row.
const char header[] = "static scan_data scan_data_table[] =\n{\n";

// Every bucket's run lies inside the table and the counts add up to its rows.
void ExpectIndexFitsTable() {
  int rows = 0;
  for (const scan_bucket& bucket : scan_index) {
    // A first of -1 marks an empty bucket, whose count must then be 0 as well.
    if (bucket.first == -1) {
      EXPECT_EQ(bucket.count, 0);
      continue;
    }
    EXPECT_GE(bucket.first, 0);
    EXPECT_GT(bucket.count, 0);
    EXPECT_LE(bucket.first + bucket.count, scan_data_count);
    rows += bucket.count;
  }
  EXPECT_EQ(rows, scan_data_count);
}

void ExpectEmptyUnindexed() {
  EXPECT_FALSE(scan_index_built);
  EXPECT_EQ(scan_data_count, 0);
  uint16_t value = 0;
  // A read must report failure in this state instead of searching an index that no longer matches
  // any rows.
  EXPECT_FALSE(simulate_read(0x180, 0x000c, value));
}

class ScanFileTest : public ScanTableTest {
 protected:
  // The framework makes a new fixture object for each test, so every test has a folder of its own.
  TempDir dir_;
};

TEST_F(ScanFileTest, SavedFileHasHeaderGroupGapsAndNoCommaAfterTheLastRow) {
  // The id changes twice, from 0x180 to 0x301 and then to 0x005, and a blank line stands at each
  // change. The last id is smaller than the one before, which shows that rows are saved in table
  // order and not sorted. A blank takes the place of the comma after the last row.
  std::vector<scan_data> rows = {
      {0x180, 0x000c, 0x00d7}, {0x180, 0x000d, 0x0001}, {0x301, 0x000b, 0xffff}, {0x5, 0x1, 0x2}};
  UseRows(rows);
  const std::string path = dir_.File("table.inc");
  ASSERT_TRUE(save_scan_table(path.c_str()));
  EXPECT_EQ(file_contents(path),
            "static scan_data scan_data_table[] =\n"
            "{\n"
            "  { 0x180, 0x000c, 0x00d7},\n"
            "  { 0x180, 0x000d, 0x0001},\n"
            "\n"
            "  { 0x301, 0x000b, 0xffff},\n"
            "\n"
            "  { 0x005, 0x0001, 0x0002} \n"
            "};\n");
}

TEST_F(ScanFileTest, BuiltInTableSurvivesSaveAndLoad) {
  const std::vector<scan_data> builtin = CurrentRows();
  const std::string path = dir_.File("builtin.inc");
  ASSERT_TRUE(save_scan_table(path.c_str()));
  ASSERT_TRUE(load_scan_table(path.c_str()));
  EXPECT_TRUE(scan_index_built);
  // The loaded rows must live in storage of their own; if the table still pointed at the built-in
  // rows, the comparison below would pass without proving anything.
  EXPECT_NE(scan_data_table, scan_data_builtin);
  EXPECT_EQ(CurrentRows(), builtin);
  ExpectIndexFitsTable();
  // Saving the loaded table gives the same file again.
  const std::string again = dir_.File("again.inc");
  ASSERT_TRUE(save_scan_table(again.c_str()));
  EXPECT_EQ(file_contents(again), file_contents(path));
}

TEST_F(ScanFileTest, SaveRefusesWithoutAnIndexedTableOrAWritableFile) {
  const std::string path = dir_.File("refused.inc");
  std::vector<scan_data> rows = {{0x180, 0x000c, 0x00d7}};
  UseRows(rows);
  // Rows are present here and only the flag is missing, so this refusal can't come from an empty
  // table.
  scan_index_built = false;
  EXPECT_FALSE(save_scan_table(path.c_str()));
  std::vector<scan_data> none;
  UseRows(none);
  EXPECT_FALSE(save_scan_table(path.c_str()));
  // Both refusals have to come before the file is opened, as opening it for writing would create
  // it.
  EXPECT_FALSE(std::filesystem::exists(path));

  UseRows(rows);
  // The folder does not exist, and saving does not create it.
  EXPECT_FALSE(save_scan_table(dir_.File("missing/refused.inc").c_str()));
  // A device that takes no byte: the loss shows only when the file is closed.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(save_scan_table("/dev/full"));
  }
}

TEST_F(ScanFileTest, WriteTextReportsWhetherEveryByteWasWritten) {
  const std::string path = dir_.File("text.inc");
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(write_text("{\n", file));
  // Writing no bytes at all counts as success, unlike a null text, which is a failure.
  EXPECT_TRUE(write_text("", file));
  EXPECT_FALSE(write_text(nullptr, file));
  std::fclose(file);
  EXPECT_EQ(file_contents(path), "{\n");

  // A stream open for reading takes no byte.
  file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(write_text("};\n", file));
  std::fclose(file);
  EXPECT_FALSE(write_text("};\n", nullptr));

  // Unbuffered, a full device refuses the write itself.
  if (std::filesystem::exists("/dev/full")) {
    file = std::fopen("/dev/full", "wb");
    ASSERT_NE(file, nullptr);
    // Has to come before the first write to the stream. With a buffer the bytes would only be
    // stored, and the full device would not show until the close.
    std::setvbuf(file, nullptr, _IONBF, 0);
    EXPECT_FALSE(write_text("  { 0x180, 0x000c, 0x00d7},\n", file));
    std::fclose(file);
  }
}

struct ReaderCase {
  const char* what;
  // A std::string and not a plain pointer, because some cases contain NUL bytes in the middle.
  std::string text;
  std::vector<scan_data> rows;
};

TEST_F(ScanFileTest, ReaderTakesRowLinesAndSkipsTheRest) {
  using namespace std::string_literals;
  // Numbers are cut to 16 bits: 65751 - 65536 = 215 = 0x00d7, and 0x1000c becomes 0x000c. A NUL
  // ends the text of its line but not the file, so a row counts only if its third number stands
  // before the NUL. A row must start with blanks and a brace and hold three numbers on one line;
  // 0X180 fails because it reads as 0 followed by an X.
  const ReaderCase cases[] = {
      {"written form", header + "  { 0x180, 0x000c, 0x00d7},\n};\n"s, {{0x180, 0x000c, 0x00d7}}},
      {"first line is never a row", "{ 0x180, 0x000c, 0x00d7}\n{ 0x301, 1, 2}\n", {{0x301, 1, 2}}},
      {"header only", header + "};\n"s, {}},
      {"CR LF ends",
       "h\r\n  { 0x180, 0x000c, 0x00d7},\r\n  { 0x301, 0x000b, 0x0001}\r\n",
       {{0x180, 0x000c, 0x00d7}, {0x301, 0x000b, 0x0001}}},
      {"CR ends", "h\r{1,2,3}\r{4,5,6}", {{1, 2, 3}, {4, 5, 6}}},
      {"decimal, blanks only", "h\n{ 384 12 215 }\n", {{0x180, 0x000c, 0x00d7}}},
      {"-1 is 0xffff", "h\n  { 0x301, 0x000b, -1}\n", {{0x301, 0x000b, 0xffff}}},
      {"$ and numbers modulo 65536, no last line end",
       "h\n{$180,0x1000c,65751}",
       {{0x180, 0x000c, 0x00d7}}},
      {"runs of blanks and commas", "h\n{1,,, ,2 , ,3", {{1, 2, 3}}},
      {"anything after the third number", "h\n{1 2 3 4 5} // x\n", {{1, 2, 3}}},
      {"row split over two lines", "h\n{ 0x180, 0x000c,\n 0x00d7}\n", {}},
      {"tab before the brace", "h\n\t{ 0x180, 0x000c, 0x00d7},\n", {}},
      {"two numbers", "h\n{ 1 2 }\n", {}},
      {"a number that does not parse", "h\n{ 0x180, zz, 1}\n{ 0x180, 0x0c, 5}\n", {{0x180, 12, 5}}},
      {"0X is no hex prefix", "h\n{ 0X180, 1, 2}\n", {}},
      {"NUL before the third number", "h\n{1,2,\0 3}\n{4,5,6}\n"s, {{4, 5, 6}}},
      {"NUL after the third number", "h\n{1,2,3\0junk}\n{4,5,6"s, {{1, 2, 3}, {4, 5, 6}}},
      {"NUL as the first line", "\0\n{1,2,3}"s, {{1, 2, 3}}},
      {"rows keep the file's order",
       "h\n{9,1,1}\n{2,1,1}\n{9,0,1}\n",
       {{9, 1, 1}, {2, 1, 1}, {9, 0, 1}}},
  };
  for (const ReaderCase& c : cases) {
    const std::string path = dir_.Write("case.inc", c.text);
    // Loading succeeds even when no line is a row, as with the header alone; an empty table with a
    // built index is a valid result.
    EXPECT_TRUE(load_scan_table(path.c_str())) << c.what;
    EXPECT_TRUE(scan_index_built) << c.what;
    EXPECT_EQ(CurrentRows(), c.rows) << c.what;
    ExpectIndexFitsTable();
  }
}

TEST_F(ScanFileTest, FailedLoadLeavesAnEmptyUnindexedTable) {
  const std::string empty = dir_.Write("empty.inc", "");
  // An empty file, a file that does not exist and a folder in place of a file must all end the
  // same way.
  const std::string paths[] = {empty, dir_.File("missing.inc"), dir_.path().string()};
  for (const std::string& path : paths) {
    std::vector<scan_data> rows = {{0x180, 0x000c, 0x00d7}};
    // Installed again on each pass, since the failed load before has emptied the table and the
    // next one needs rows to drop.
    UseRows(rows);
    EXPECT_FALSE(load_scan_table(path.c_str())) << path;
    ExpectEmptyUnindexed();
    EXPECT_FALSE(save_scan_table(dir_.File("after.inc").c_str()));
  }
}

TEST_F(ScanFileTest, FailedLoadDropsTheRowsOfTheLoadBefore) {
  const std::string good = dir_.Write("good.inc", "h\n{0x180, 0x000c, 0x00d7}\n");
  ASSERT_TRUE(load_scan_table(good.c_str()));
  EXPECT_EQ(scan_data_count, 1);
  EXPECT_FALSE(load_scan_table(dir_.File("missing.inc").c_str()));
  ExpectEmptyUnindexed();
  // The index must be cleared along with the rows, or a bucket would still point at a row that is
  // gone.
  for (const scan_bucket& bucket : scan_index) EXPECT_EQ(bucket.first, -1);
}

// Bytes of every kind that matters to the reader, mixed without pattern.
std::string Junk(size_t size) {
  const char alphabet[] = {'{', '}', ',', ' ', '\t', '\r', '\n', '\0',       '0',        'x',
                           '$', '-', '7', 'f', 'F',  'X',  'g',  char(0xFF), char(0x80), '9'};
  std::string text;
  // A fixed start value gives the same bytes on every run, so a failure can be repeated.
  uint32_t state = 12345;
  for (size_t n = 0; n < size; ++n) {
    state = state * 1103515245u + 12345u;
    // Takes the upper bits of the state, because the low bits of such a generator repeat after a
    // short period.
    text.push_back(alphabet[(state >> 16) % sizeof alphabet]);
  }
  return text;
}

TEST_F(ScanFileTest, AnyBytesLoadWithAnIndexThatFitsTheRows) {
  const std::string megabyte_digits(1 << 20, '9');
  const std::string megabyte_blanks(1 << 20, ' ');
  const std::string texts[] = {
      Junk(1 << 16),
      "h\n{ 1, 2, " + megabyte_digits + "}\n{3,4,5}",
      "h\n" + megabyte_blanks + "{1 2 3}\n",
      megabyte_digits,
      std::string(1 << 20, '\n'),
      std::string(1 << 16, '\0'),
  };
  for (const std::string& text : texts) {
    const std::string path = dir_.Write("junk.inc", text);
    // How many rows the junk holds is not known here, so these passes check only that loading
    // succeeds and the index fits what was read.
    EXPECT_TRUE(load_scan_table(path.c_str()));
    EXPECT_TRUE(scan_index_built);
    ExpectIndexFitsTable();
  }
  ASSERT_TRUE(load_scan_table(dir_.Write("long.inc", texts[1]).c_str()));
  // Must hold before row 1 is read. The first row has a million digits as its third number, so
  // only the row after it is compared: the reader has to find its way back to the next line.
  ASSERT_EQ(scan_data_count, 2);
  EXPECT_EQ(scan_data_table[1], (scan_data{3, 4, 5}));
  ASSERT_TRUE(load_scan_table(dir_.Write("blanks.inc", texts[2]).c_str()));
  EXPECT_EQ(CurrentRows(), (std::vector<scan_data>{{1, 2, 3}}));
}

TEST_F(ScanFileTest, NamesTakeBackslashesAndAHomeTilde) {
  // The folder has to exist first, as saving creates none.
  std::filesystem::create_directory(dir_.path() / "sub");
  std::vector<scan_data> rows = {{0x180, 0x000c, 0x00d7}};
  UseRows(rows);
  const std::string backslashed = dir_.path().string() + "\\sub\\table.inc";
  ASSERT_TRUE(save_scan_table(backslashed.c_str()));
  // Shows that the backslashes became separators on saving; a file whose own name contains them
  // would not be found at this path.
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "sub" / "table.inc"));
  ASSERT_TRUE(load_scan_table(backslashed.c_str()));
  EXPECT_EQ(CurrentRows(), rows);

  // USERPROFILE comes before HOME, so a value left in it would send the tilde to another folder.
  ScopedEnv userprofile("USERPROFILE", nullptr);
  ScopedEnv home("HOME", (dir_.path() / "sub").c_str());
  ASSERT_TRUE(load_scan_table("~\\table.inc"));
  EXPECT_EQ(CurrentRows(), rows);
}

}  // namespace
