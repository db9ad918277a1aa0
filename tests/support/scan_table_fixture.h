/*
 * Isolates tests that alter the global scan table: set-up copies the built-in rows, the table
 * pointer and count, the index, the row order and the code word, and tear-down writes them all
 * back. The two free functions let test assertions compare and print rows.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/scan_table.h"

// Saves the process-wide scan table (rows of the built-in table included, since
// simulated writes change them) and puts it back after each test.
class ScanTableTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_builtin_.assign(scan_data_builtin, scan_data_builtin + scan_data_builtin_count);
    saved_table_ = scan_data_table;
    saved_count_ = scan_data_count;
    saved_built_ = scan_index_built;
    std::copy(std::begin(scan_index), std::end(scan_index), saved_index_.begin());
    saved_order_ = scan_row_order;
    saved_kennwort_ = scan_kennwort;
  }

  void TearDown() override {
    // The rows are copied back in place because the saved table pointer may refer to this very
    // array.
    std::copy(saved_builtin_.begin(), saved_builtin_.end(), scan_data_builtin);
    scan_data_table = saved_table_;
    scan_data_count = saved_count_;
    scan_index_built = saved_built_;
    std::copy(saved_index_.begin(), saved_index_.end(), std::begin(scan_index));
    scan_row_order = saved_order_;
    scan_kennwort = saved_kennwort_;
  }

  // Makes `rows` the current table and indexes it.
  void UseRows(std::vector<scan_data>& rows) {
    // Only the pointer is kept, so the vector must outlive its use as the table and must not
    // reallocate meanwhile. The index is built last, from the new pointer and count.
    scan_data_table = rows.data();
    scan_data_count = static_cast<int>(rows.size());
    build_scan_index();
  }

  std::vector<scan_data> CurrentRows() const {
    if (scan_data_table == nullptr) return {};
    return std::vector<scan_data>(scan_data_table, scan_data_table + scan_data_count);
  }

 private:
  std::vector<scan_data> saved_builtin_;
  scan_data* saved_table_ = nullptr;
  int saved_count_ = 0;
  bool saved_built_ = false;
  std::array<scan_bucket, scan_bucket_count> saved_index_{};
  std::vector<int32_t> saved_order_;
  uint16_t saved_kennwort_ = 0;
};

// Rows are equal when these three fields match.
inline bool operator==(const scan_data& a, const scan_data& b) {
  return a.can_id == b.can_id && a.index == b.index && a.value == b.value;
}

inline void PrintTo(const scan_data& row, std::ostream* out) {
  char text[40];
  std::snprintf(text, sizeof text, "{0x%03x, 0x%04x, 0x%04x}", row.can_id, row.index, row.value);
  *out << text;
}
