#include <gtest/gtest.h>

#include <map>

#include "protocol/elster_table.h"

namespace {

TEST(ElsterTableConsole, HeatPumpFlowTemperaturesArePlainNumbers) {
  ASSERT_TRUE(console_build);
  const elster_param* flow = elster_entry_of_index(0x0822);
  const elster_param* back = elster_entry_of_index(0x0823);
  ASSERT_NE(flow, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(flow->name, "VORLAUFISTTEMP_WP_IWS");
  EXPECT_STREQ(back->name, "RUECKLAUFISTTEMP_WP_IWS");
  EXPECT_EQ(flow->type, et_default);
  EXPECT_EQ(back->type, et_default);

  KCanFrame frame;
  frame.InitElsterRead(0x680, 0x180, 0x0822);
  frame.SetElsterValue(215);
  char text[elster_frame_text_size];
  ASSERT_TRUE(format_elster_frame(frame, text, sizeof text));
  EXPECT_STREQ(text, "VORLAUFISTTEMP_WP_IWS = 215");
}

// Only those two rows differ from the window build.
TEST(ElsterTableConsole, NoOtherRowChangesType) {
  std::map<int, int> rows_of_type;
  for (const elster_param& row : elster_param_table) ++rows_of_type[row.type];
  EXPECT_EQ(rows_of_type[et_default], 3118);
  EXPECT_EQ(rows_of_type[et_dec_val], 52);
  EXPECT_EQ(elster_entry_of_index(0x0002)->type, et_dec_val);  // KESSELSOLLTEMP
}

}  // namespace
