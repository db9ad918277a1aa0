/*
 * Pins the contents of the Elster parameter table and of the index map built over it. The table
 * tests go through elster_param_table row by row and fix its size, a few landmark rows, the order
 * of the indexes, the counts per type and the spelling of the names. The map tests then check
 * elster_row_of_index and elster_entry_of_index against that same table, where a doubled index
 * must lead to its first row and an unused one to -1 or null. The map is shared, writable state
 * that exists before main, so the one test that spoils it also rebuilds it.
 */
#include "protocol/elster_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/elster_variant_rows.h"

namespace {

TEST(ElsterTable, HoldsAllRowsFromFirstToLast) {
  // Stops the test on a mismatch, since the lines below read row 3611, which a shorter table would
  // not have.
  ASSERT_EQ(sizeof elster_param_table / sizeof elster_param_table[0], 3612u);
  EXPECT_STREQ(elster_param_table[0].name, "FEHLERMELDUNG");
  EXPECT_EQ(elster_param_table[0].index, 0x0001);
  EXPECT_STREQ(elster_param_table[3611].name, "INFOBLOCK_6");
  EXPECT_EQ(elster_param_table[3611].index, 0xfe07);
}

// Rows whose place in the order matters: the doubled indexes, the one step
// down, the doubled name, and a few rows of each special type.
TEST(ElsterTable, LandmarkRowsStandWhereTheyBelong) {
  struct landmark {
    int row;
    const char* name;
    uint16_t index;
    elster_type type;
  };
  const landmark landmarks[] = {
      {1, "KESSELSOLLTEMP", 0x0002, et_dec_val},
      {10, "GERAETE_ID", 0x000b, et_dev_id},
      {1652, "TEST_OBJEKT_249", 0x073b, et_default},
      {1653, "KALIBRIERWERT_1_1", 0x073b, et_default},
      {2548, "FEHLERNUMMER", 0x1389, et_default},
      {2549, "REPEAT_MESSAGE_ALL_24H", 0x1389, et_default},
      {2997, "ZBV_PROG_2_MO_DO_SCHALT_3", 0x1eb2, et_default},
      {2998, "HEIZPROG_1_SCHALTPKT_1", 0x14c0, et_default},
      {3520, "ZWEITER_WE_STATUS", 0xfdab, et_little_endian},
      {3534, "ZWEITER_WE_STATUS", 0xfdba, et_default},
  };
  for (const landmark& expected : landmarks) {
    SCOPED_TRACE(expected.row);
    const elster_param& row = elster_param_table[expected.row];
    EXPECT_STREQ(row.name, expected.name);
    EXPECT_EQ(row.index, expected.index);
    EXPECT_EQ(row.type, expected.type);
  }
}

// Row 2998 holds 0x14c0 right after 0x1eb2 in row 2997, so the table is not sorted as a whole and
// a binary search over all of it would miss rows. A new row that breaks the order elsewhere
// changes one of the two lists.
TEST(ElsterTable, IndexesAscendButForOneStepDownAndTwoRepeats) {
  std::vector<int> steps_down;
  std::vector<int> repeats;
  for (int row = 1; row < elster_param_count; ++row) {
    if (elster_param_table[row].index < elster_param_table[row - 1].index)
      steps_down.push_back(row);
    if (elster_param_table[row].index == elster_param_table[row - 1].index) repeats.push_back(row);
  }
  EXPECT_EQ(steps_down, std::vector<int>({2998}));
  EXPECT_EQ(repeats, std::vector<int>({1653, 2549}));
}

TEST(ElsterTable, RowsPerTypeMatchTheTypeLists) {
  EXPECT_EQ(rows_of_type_in_table(), window_rows_of_type);
}

TEST(ElsterTable, NamesAreShortUpperCaseAndUniqueButOne) {
  // These names hold a lower-case letter and are exempt from the character check only; they are
  // still counted and must each occur once.
  const std::set<std::string> mixed_case = {"PUMPENSTEUERUNG_dT", "STEP_dT_REGELUNG",
                                            "SMS_24h_REPEAT"};
  std::map<std::string, int> rows_of_name;
  size_t longest = 0;
  for (const elster_param& row : elster_param_table) {
    // A null name has to end the test here, because strlen below would read through it.
    ASSERT_NE(row.name, nullptr);
    const size_t length = strlen(row.name);
    EXPECT_GT(length, 0u);
    longest = std::max(longest, length);
    ++rows_of_name[row.name];
    // Comes after the length and the count are taken, so a mixed-case name still takes part in
    // both.
    if (mixed_case.count(row.name)) continue;
    for (const char* c = row.name; *c; ++c) {
      EXPECT_TRUE(isupper(*c) || isdigit(*c) || *c == '_') << row.name;
    }
  }
  // An exact value and not an upper limit: dropping the longest name fails here just as adding a
  // longer one does.
  EXPECT_EQ(longest, 44u);
  for (const std::string& name : mixed_case) EXPECT_EQ(rows_of_name[name], 1) << name;
  for (const auto& [name, count] : rows_of_name) {
    if (name != "ZWEITER_WE_STATUS") {
      EXPECT_EQ(count, 1) << name;
    }
  }
  EXPECT_EQ(rows_of_name["ZWEITER_WE_STATUS"], 2);
}

TEST(ElsterTable, WindowBuildShowsTheHeatPumpFlowTemperaturesInTenths) {
  for (const ElsterVariantRow& row : elster_variant_rows) {
    const elster_param* entry = elster_entry_of_index(row.index);
    // Ends the test on an unknown index, as the next two checks dereference the entry.
    ASSERT_NE(entry, nullptr) << row.name;
    EXPECT_STREQ(entry->name, row.name);
    EXPECT_EQ(entry->type, row.window_type) << row.name;
  }
}

TEST(ElsterIndexMap, IsBuiltBeforeMainAndFindsTheFirstRowOfAnIndex) {
  // No build call here: the static initialiser must have run.
  struct lookup {
    uint16_t index;
    int row;
  };
  // For the doubled indexes the first row counts: 0x073b stands in rows 1652 and 1653 and gives
  // 1652. 0x14c0 lies behind the step down and must be found all the same. The last three indexes
  // have no row.
  const lookup lookups[] = {
      {0x0001, 0},    {0x0002, 1},  {0xfe07, 3611}, {0x073b, 1652}, {0x1389, 2548},
      {0x14c0, 2998}, {0x0000, -1}, {0xffff, -1},   {0x8000, -1},
  };
  for (const lookup& expected : lookups) {
    SCOPED_TRACE(expected.index);
    EXPECT_EQ(elster_row_of_index(expected.index), expected.row);
    const elster_param* entry = elster_entry_of_index(expected.index);
    if (expected.row < 0) {
      EXPECT_EQ(entry, nullptr);
    } else {
      // Compares addresses, so the entry must be the table's own row and not a copy with equal
      // fields.
      EXPECT_EQ(entry, &elster_param_table[expected.row]);
    }
  }
}

TEST(ElsterIndexMap, EveryEntryIsTheFirstRowOfItsIndexOrMinusOne) {
  std::map<int, int> first_row;
  // emplace leaves a key that is already there alone, so 0x1389 keeps row 2548 when row 2549 comes
  // by. Assigning with [] would keep the last row instead.
  for (int row = 0; row < elster_param_count; ++row)
    first_row.emplace(elster_param_table[row].index, row);
  for (int index = 0; index < elster_index_count; ++index) {
    auto found = first_row.find(index);
    ASSERT_EQ(elster_index_map[index], found == first_row.end() ? -1 : found->second) << index;
  }
}

// 0xffff belongs to no row, so only clearing the map can bring it back to -1. The other two
// entries hold plausible but wrong rows, which a rebuild that fills only empty entries would leave
// at 5 and 2549.
TEST(ElsterIndexMap, RebuildClearsEntriesLeftOver) {
  elster_index_map[0xffff] = 7;
  elster_index_map[0x0001] = 5;
  elster_index_map[0x1389] = 2549;
  EXPECT_TRUE(build_elster_index());
  EXPECT_EQ(elster_row_of_index(0xffff), -1);
  EXPECT_EQ(elster_row_of_index(0x0001), 0);
  EXPECT_EQ(elster_row_of_index(0x1389), 2548);
}

}  // namespace
