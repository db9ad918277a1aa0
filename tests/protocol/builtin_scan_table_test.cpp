/*
 * Checks the built-in scan table as shipped data rather than code: its grouping by CAN id, its
 * order within a group, the index built over it and the plausibility of its values. Groups()
 * reduces the table to runs of equal ids, and Row() finds one row by id and index; the tests build
 * on these two. The tests only read the global tables, so they don't depend on each other's order.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "protocol/elster_table.h"
#include "protocol/scan_table.h"

namespace {

struct Group {
  uint16_t can_id;
  int first;
  int count;
};

// The runs of equal CAN ids in table order.
std::vector<Group> Groups() {
  // An id that came back after another group would open a second entry here, so a split group
  // shows up as a mismatch instead of being merged.
  std::vector<Group> groups;
  for (int n = 0; n < scan_data_builtin_count; ++n) {
    const uint16_t id = scan_data_builtin[n].can_id;
    if (groups.empty() || groups.back().can_id != id) groups.push_back({id, n, 0});
    ++groups.back().count;
  }
  return groups;
}

// Linear search that returns a pointer into the table itself, or nullptr when the pair is absent,
// so callers assert before they dereference.
const scan_data* Row(uint16_t can_id, uint16_t index) {
  for (const scan_data& row : scan_data_builtin) {
    if (row.can_id == can_id && row.index == index) return &row;
  }
  return nullptr;
}

TEST(BuiltinScanTableTest, GroupsInOrderWithTheirRowCounts) {
  const std::vector<std::pair<uint16_t, int>> expected = {
      {0x000, 2},   {0x180, 325},  {0x301, 297}, {0x302, 297}, {0x303, 3764},
      {0x480, 336}, {0x500, 3758}, {0x601, 301}, {0x602, 301}, {0x603, 3763},
  };
  std::vector<std::pair<uint16_t, int>> found;
  for (const Group& group : Groups()) found.push_back({group.can_id, group.count});
  EXPECT_EQ(found, expected);
  // The ten counts above add up to this total; a change to the table has to update both.
  EXPECT_EQ(scan_data_builtin_count, 13144);
}

TEST(BuiltinScanTableTest, EachGroupAscendsByIndexAndNoRowIsNotAvailable) {
  for (int n = 0; n < scan_data_builtin_count; ++n) {
    const scan_data& row = scan_data_builtin[n];
    EXPECT_NE(row.value, 0x8000) << n;
    if (n > 0 && scan_data_builtin[n - 1].can_id == row.can_id) {
      // Strictly less, so a duplicate index within one CAN id fails as well as a wrong order.
      EXPECT_LT(scan_data_builtin[n - 1].index, row.index) << n;
    }
  }
}

TEST(BuiltinScanTableTest, IndexedAtStartWithOneBucketPerDevice) {
  EXPECT_EQ(scan_data_table, scan_data_builtin);
  EXPECT_EQ(scan_data_count, scan_data_builtin_count);
  EXPECT_TRUE(scan_index_built);
  std::set<int> buckets;
  for (const Group& group : Groups()) {
    const int bucket = can_id_hash(group.can_id);
    // insert() reports false when the bucket is already taken, which means that two CAN ids of the
    // table hash to the same slot.
    EXPECT_TRUE(buckets.insert(bucket).second) << std::hex << group.can_id;
    EXPECT_EQ(scan_index[bucket].first, group.first) << std::hex << group.can_id;
    EXPECT_EQ(scan_index[bucket].count, group.count) << std::hex << group.can_id;
  }
}

TEST(BuiltinScanTableTest, ProbeRowsAndTheWorkedExampleArePresent) {
  for (uint16_t can_id : {0x601, 0x301, 0x480}) {
    EXPECT_NE(Row(can_id, 0x000b), nullptr) << std::hex << can_id;
  }
  for (uint16_t can_id : {0x480, 0x500}) {
    EXPECT_NE(Row(can_id, 0x0199), nullptr) << std::hex << can_id;
    EXPECT_NE(Row(can_id, 0x019a), nullptr) << std::hex << can_id;
  }
  // The device-code walk must meet the 0x480 pair first.
  EXPECT_EQ(Row(0x601, 0x0199), nullptr);
  EXPECT_EQ(Row(0x301, 0x0199), nullptr);
  ASSERT_NE(Row(0x180, 0x000c), nullptr);
  EXPECT_EQ(Row(0x180, 0x000c)->value, 0x00d7);
  EXPECT_NE(Row(0x000, 0x000b), nullptr);
  EXPECT_NE(Row(0x000, 0x0a26), nullptr);  // BUSFEHLER
}

TEST(BuiltinScanTableTest, DeviceCodeComesFromTheHighBytesOfThe0x480Pair) {
  const scan_data* number = Row(0x480, 0x0199);
  const scan_data* version = Row(0x480, 0x019a);
  ASSERT_NE(number, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(number->value & 0xFF, 0);
  EXPECT_EQ(version->value & 0xFF, 0);
  // The shift binds tighter than the OR: a pair of 0x1200 and 0x3400 would give 0x1234.
  const uint16_t code = static_cast<uint16_t>((number->value & 0xFF00) | version->value >> 8);
  // Without this, the next check could pass merely because scan_kennwort still held its default.
  EXPECT_NE(code, default_scan_kennwort);
  EXPECT_EQ(scan_kennwort, code);  // derived among the static initialisers
  EXPECT_EQ(derive_version_from_scan(), code);
}

// Values read like a recording: each as its parameter's type shows it.
TEST(BuiltinScanTableTest, ValuesFitTheirParametersTypes) {
  int checked = 0;
  for (const scan_data& row : scan_data_builtin) {
    const elster_param* param = elster_entry_of_index(row.index);
    if (param == nullptr) continue;
    const uint16_t v = row.value;
    const int hi = v >> 8, lo = v & 0xFF;
    switch (param->type) {
      case et_dec_val:
        // The value is in signed tenths, so the limits are -40.0 and 130.0.
        EXPECT_GE(static_cast<int16_t>(v), -400) << param->name;
        EXPECT_LE(static_cast<int16_t>(v), 1300) << param->name;
        break;
      case et_zeit:
        EXPECT_LT(lo, 24) << param->name;
        EXPECT_LT(hi, 60) << param->name;
        break;
      case et_datum:
        EXPECT_TRUE(hi >= 1 && hi <= 31 && lo >= 1 && lo <= 12) << param->name;
        break;
      case et_time_domain:
        // With either top bit set the value means an unused time domain; otherwise both bytes
        // count quarter hours, and 96 is 24:00.
        if ((v & 0x8080) == 0) {
          EXPECT_LT(hi, lo) << param->name;
          EXPECT_LE(lo, 96) << param->name;
        }
        break;
      case et_bool:
        EXPECT_LE(v, 1) << param->name;
        break;
      case et_little_bool:
        EXPECT_TRUE(v == 0 || v == 0x0100) << param->name;
        break;
      case et_betriebsart:
        EXPECT_TRUE(lo == 0 && hi <= 5) << param->name;
        break;
      default:
        // Continues the row loop, not the switch, so rows of other types are not counted as
        // checked.
        continue;
    }
    ++checked;
  }
  // Guards against an empty pass, for instance if the parameter lookup found next to nothing.
  EXPECT_GT(checked, 1000);
}

}  // namespace
