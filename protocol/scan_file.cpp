// Scan-table files: the writer, the reader and the rows a load brings in.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "protocol/file_names.h"
#include "protocol/number_parse.h"
#include "protocol/scan_table.h"

namespace {

constexpr size_t read_piece_size = 10000;
// The shortest row line, "{0 0 0", bounds how many rows a file can hold.
constexpr size_t shortest_row = 6;

// Rows of the last loaded file; the table points into them.
std::vector<scan_data>& loaded_rows() {
  static std::vector<scan_data> rows;
  return rows;
}

// The table becomes empty and unindexed; the buckets are cleared too, so that
// nothing can reach the freed rows through them.
void drop_scan_table() {
  std::vector<scan_data>().swap(loaded_rows());
  scan_data_table = nullptr;
  scan_data_count = 0;
  scan_index_built = false;
  for (scan_bucket& bucket : scan_index) bucket = {-1, 0};
  scan_row_order.clear();
}

void skip_blanks(const char*& cursor) {
  while (*cursor == ' ') ++cursor;
}

void skip_separators(const char*& cursor) {
  while (*cursor == ' ' || *cursor == ',') ++cursor;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// File grammar, one line at a time (a line ends at every CR and every LF, so
// CR LF gives an empty line between; the last line needs no end):
//   line 1    never a row (the writer puts "static scan_data scan_data_table[] =" there)
//   row       ' '* '{' ' '* number sep* number sep* number <anything>
//   sep       ' ' | ','
//   number    as parse_int64 reads it ("0x1f", "$1f", "31", "-1"), kept modulo 65536
//   other     skipped, as is a row whose numbers do not all parse
// A tab is no blank. A NUL byte is an ordinary character that no part of a row
// accepts (a row cut by it before its third number is skipped); the lines after
// it are read as usual.
// Examples:
//   "  { 0x180, 0x000c, 0x00d7},"  gives {0x180, 0x000c, 0x00d7}
//   "{ 384 12 215 }"               gives {0x180, 0x000c, 0x00d7}
//   "  { 0x301, 0x000b, -1}"       gives {0x301, 0x000b, 0xffff}
//   "\t{ 0x180, 0x000c, 0x00d7},"  is skipped
// `line` points into a terminated buffer; every parser stops at a line end.
bool parse_scan_row(const char* line, scan_data& row) {
  const char* cursor = line;
  skip_blanks(cursor);
  if (*cursor != '{') return false;
  ++cursor;
  skip_blanks(cursor);
  int64_t numbers[3];
  for (int n = 0; n < 3; ++n) {
    if (n > 0) skip_separators(cursor);
    if (!parse_int64(cursor, numbers[n])) return false;
  }
  row.can_id = static_cast<uint16_t>(numbers[0] & 0xFFFF);
  row.index = static_cast<uint16_t>(numbers[1] & 0xFFFF);
  row.value = static_cast<uint16_t>(numbers[2] & 0xFFFF);
  return true;
}

// Every CR and every LF ends a line.
size_t count_lines(const char* text, size_t size) {
  return static_cast<size_t>(std::count_if(text, text + size, is_line_end));
}

// Takes the rows of `size` bytes at `text` (terminated at text[size]).
void parse_scan_text(const char* text, size_t size, std::vector<scan_data>& rows) {
  rows.reserve(std::min(count_lines(text, size) + 1, size / shortest_row + 1));
  const char* end = text + size;
  const char* line = text;
  bool first_line = true;
  while (line < end) {
    const char* line_end = std::find_if(line, end, is_line_end);
    scan_data row;
    if (!first_line && parse_scan_row(line, row)) rows.push_back(row);
    first_line = false;
    line = line_end == end ? end : line_end + 1;
  }
}

}  // namespace

bool load_scan_table(const char* file_name) {
  drop_scan_table();
  std::vector<scan_data>& rows = loaded_rows();
  try {
    std::vector<char> buffer;
    // Only a regular file: the seek position of a folder or a device says nothing about what
    // it holds.
    if (!read_whole_file(file_path_for(file_name), read_piece_size, buffer)) return false;
    parse_scan_text(buffer.data(), buffer.size() - 1, rows);
  } catch (const std::bad_alloc&) {
    // A file larger than memory fails like a file that cannot be read.
    drop_scan_table();
    return false;
  }
  if (rows.size() > static_cast<size_t>(INT32_MAX)) {
    drop_scan_table();
    return false;
  }
  scan_data_table = rows.data();
  scan_data_count = static_cast<int>(rows.size());
  build_scan_index();
  return true;
}

bool write_text(const char* text, FILE* file) {
  if (text == nullptr || file == nullptr) return false;
  const size_t length = std::strlen(text);
  return std::fwrite(text, 1, length, file) == length;
}

namespace {

bool write_row(const scan_data& row, bool last, FILE* file) {
  char line[64];
  std::snprintf(line, sizeof line, "  { 0x%3.3x, 0x%4.4x, 0x%4.4x}%c\n", row.can_id, row.index,
                row.value, last ? ' ' : ',');
  return write_text(line, file);
}

}  // namespace

bool save_scan_table(const char* file_name) {
  if (scan_data_table == nullptr || !scan_index_built || scan_data_count <= 0) return false;
  FILE* file = std::fopen(file_path_for(file_name).c_str(), "wb");
  if (file == nullptr) return false;

  bool ok = write_text("static scan_data scan_data_table[] =\n", file) && write_text("{\n", file);
  for (int n = 0; ok && n < scan_data_count; ++n) {
    const scan_data& row = scan_data_table[n];
    if (n > 0 && row.can_id != scan_data_table[n - 1].can_id) write_text("\n", file);
    ok = write_row(row, n == scan_data_count - 1, file);
  }
  if (ok) ok = write_text("};\n", file);
  // Buffered bytes reach the file only at the close: a failure there is a
  // failed save too.
  if (std::fclose(file) != 0) ok = false;
  return ok;
}
