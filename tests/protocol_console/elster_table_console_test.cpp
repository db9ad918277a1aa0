/*
 * Checks that the listed heat pump rows have their console type and text, and that the type counts
 * over the table match this build.
 */
#include <gtest/gtest.h>

#include "protocol/elster_table.h"
#include "tests/support/elster_variant_rows.h"

namespace {

TEST(ElsterTableConsole, HeatPumpFlowTemperaturesArePlainNumbers) {
  ASSERT_TRUE(console_build);
  for (const ElsterVariantRow& row : elster_variant_rows) {
    const elster_param* entry = elster_entry_of_index(row.index);
    ASSERT_NE(entry, nullptr) << row.name;
    EXPECT_STREQ(entry->name, row.name);
    EXPECT_EQ(entry->type, row.console_type) << row.name;

    KCanFrame frame;
    frame.InitElsterRead(0x680, 0x180, row.index);
    // 215 tells the types apart: a value in tenths would read 21.5, a plain number 215.
    frame.SetElsterValue(215);
    char text[elster_frame_text_size];
    ASSERT_TRUE(format_elster_frame(frame, text, sizeof text));
    EXPECT_STREQ(text, row.console_text_of_215);
  }
}

// Only those rows differ from the window build.
TEST(ElsterTableConsole, NoOtherRowChangesType) {
  EXPECT_EQ(rows_of_type_in_table(), rows_of_type_of_this_build());
  EXPECT_EQ(elster_entry_of_index(0x0002)->type, et_dec_val);  // KESSELSOLLTEMP
}

}  // namespace
