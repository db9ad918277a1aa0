/*
 * Checks that a response frame overwrites one value in the table of scan rows, and that other
 * frames leave the table alone. A row is found by the frame's sender id together with the index
 * carried in its data, and the new value comes from the two bytes after that index. The tests hand
 * their own vectors to the table and read the outcome directly from them.
 */
#include "tools/busmimic/scan_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/can_frames.h"
#include "tests/support/scan_table_fixture.h"

namespace {

class UpdateScanValueTest : public ScanTableTest {
 protected:
  // An override replaces the base SetUp, so it has to be called by hand. After UseRows the table
  // refers to rows_, so that vector must not be reallocated.
  void SetUp() override {
    ScanTableTest::SetUp();
    rows_ = initial_;
    UseRows(rows_);
  }
  // Puts the initial values back in place (the table keeps pointing at rows_).
  void ResetValues() { std::copy(initial_.begin(), initial_.end(), rows_.begin()); }

  const std::vector<scan_data> initial_ = {{0x180, 0x000c, 0x00d7},
                                           {0x180, 0x8001, 0x0005},
                                           {0x180, 0x0016, 0x0100},
                                           {0x301, 0x0005, 0x0020}};
  std::vector<scan_data> rows_;
};

TEST_F(UpdateScanValueTest, ResponseUpdatesTheRowOfItsSenderAndIndex) {
  struct Case {
    const char* name;
    KCanFrame frame;
    bool stored;
    int row;
    std::uint16_t value;
  };
  // With 0xfa in the third byte, the index is in the next two bytes and the value in the two after
  // them. Otherwise the third byte is the index itself, so d2 00 16 02 00 stores 0x0200 at index
  // 0x0016.
  const Case cases[] = {
      {"long form", MakeFrame(0x180, {0xd2, 0x00, 0xfa, 0x00, 0x0c, 0x01, 0x02}), true, 0, 0x0102},
      {"index 0x8000 and above", MakeFrame(0x180, {0x62, 0x00, 0xfa, 0x80, 0x01, 0xab, 0xcd}), true,
       1, 0xabcd},
      {"short index form", MakeFrame(0x180, {0xd2, 0x00, 0x16, 0x02, 0x00, 0x00, 0x00}), true, 2,
       0x0200},
      {"other sender", MakeFrame(0x301, {0xd2, 0x00, 0xfa, 0x00, 0x05, 0x00, 0x21}), true, 3,
       0x0021},
  };
  for (const Case& c : cases) {
    ResetValues();
    EXPECT_EQ(update_scan_value(c.frame), c.stored) << c.name;
    // The whole table is compared, so a write to a wrong row shows up too.
    std::vector<scan_data> expected = initial_;
    expected[c.row].value = c.value;
    EXPECT_EQ(rows_, expected) << c.name;
  }
}

TEST_F(UpdateScanValueTest, FindsTheSendersRowWhereverItStands) {
  // Both senders have index 0x000b, and the rows of 0x180 are not adjacent. A search by index
  // alone, or one that ends where another sender's row begins, would miss the last row.
  std::vector<scan_data> rows = {
      {0x180, 0x000c, 0x00d7}, {0x301, 0x000b, 0x4a07}, {0x180, 0x000b, 0x1234}};
  UseRows(rows);
  EXPECT_TRUE(update_scan_value(MakeFrame(0x180, {0xd2, 0x00, 0xfa, 0x00, 0x0b, 0x43, 0x21})));
  EXPECT_EQ(rows, (std::vector<scan_data>{
                      {0x180, 0x000c, 0x00d7}, {0x301, 0x000b, 0x4a07}, {0x180, 0x000b, 0x4321}}));
}

TEST_F(UpdateScanValueTest, RequestsUnknownSendersAndIndexesChangeNothing) {
  const KCanFrame frames[] = {
      MakeFrame(0x180, {0x31, 0x00, 0xfa, 0x00, 0x0c, 0x01, 0x02}),  // read request
      MakeFrame(0x180, {0xd0, 0x00, 0xfa, 0x00, 0x0c, 0x01, 0x02}),  // write
      MakeFrame(0x500, {0xd2, 0x00, 0xfa, 0x00, 0x0c, 0x01, 0x02}),  // sender without rows
      MakeFrame(0x180, {0xd2, 0x00, 0xfa, 0x12, 0x34, 0x01, 0x02}),  // index without a row
  };
  for (const KCanFrame& frame : frames) {
    EXPECT_FALSE(update_scan_value(frame));
  }
  // One check after the loop is enough: no frame may change a row, and the 0x0102 they carry
  // differs from all initial values.
  EXPECT_EQ(rows_, initial_);
}

}  // namespace
