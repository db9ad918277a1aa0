/*
 * Exercises the simulated scan table: the hash that puts CAN ids into buckets, the index built
 * over the rows, the answers to read and write telegrams, and the device code derived from the
 * rows. Tests either use the built-in table or put their own rows in use with UseRows, which also
 * builds the index and derives scan_kennwort. Requests then go in through simulate_cs_request as
 * 12-byte telegrams or through simulate_read as id and index. The table, its index and
 * scan_kennwort are globals, so a test that wants to see one of them change first sets it to a
 * known other value.
 */
#include "protocol/scan_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "protocol/cs_telegram.h"
#include "protocol/kcan_frame.h"
#include "tests/support/scan_table_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Telegram = std::array<uint8_t, 12>;

// The text carries its own sum, because false leaves the last two bytes as written; that is what
// lets a case send a wrong sum. In "0d 00 03 01 00 fa 00 0c 00 00 01 17" the first ten bytes add
// up to 0x0117, high byte first. Bad text marks the test as failed, but the function still returns
// a telegram.
Telegram FromHex(const char* text) {
  Telegram telegram{};
  EXPECT_TRUE(hex_to_cs(telegram.data(), text, false)) << text;
  return telegram;
}

std::string Hex(const Telegram& telegram) {
  // Twelve bytes give 24 digits, plus the terminator.
  char text[25];
  cs_to_hex(telegram.data(), text);
  return text;
}

// An answer buffer that shows whether anything was written into it.
Telegram Untouched() {
  Telegram telegram;
  telegram.fill(0xEE);
  return telegram;
}

// A read of the table: whether it is answered and with which value (0 when it is not).
struct ReadCase {
  uint16_t can_id;
  uint16_t index;
  bool answered;
  uint16_t value;
};

template <std::size_t n>
void ExpectReads(const ReadCase (&cases)[n]) {
  for (const ReadCase& c : cases) {
    // Starts at neither 0 nor an expected value, so an unanswered read passes only if
    // simulate_read itself set the value to 0.
    uint16_t value = 0x5555;
    EXPECT_EQ(simulate_read(c.can_id, c.index, value), c.answered) << std::hex << c.can_id;
    EXPECT_EQ(value, c.value) << std::hex << c.can_id << "." << c.index;
  }
}

// Walks the rows directly instead of using the index, so the answer does not depend on the code
// under test.
bool BuiltinHas(uint16_t can_id, uint16_t index) {
  for (const scan_data& row : scan_data_builtin) {
    if (row.can_id == can_id && row.index == index) return true;
  }
  return false;
}

// Bits 7-10 of the id become the high nibble and bits 0-3 the low one; bits 4-6 are dropped. 0x603
// gives 0xC and 3, hence 0xC3, while 0x180 and 0x190 both give 0x30. Ids can therefore share a
// bucket, and a lookup still has to compare the row's own id.
TEST(ScanIndexTest, HashTakesGroupAndLowNibble) {
  struct Case {
    uint16_t can_id;
    int bucket;
  };
  const Case cases[] = {
      {0x180, 0x30}, {0x301, 0x61}, {0x603, 0xC3}, {0x000, 0x00},
      {0x7FF, 0xFF}, {0x6F5, 0xD5}, {0x190, 0x30}, {0x680, 0xD0},
  };
  for (const Case& c : cases) EXPECT_EQ(can_id_hash(c.can_id), c.bucket) << std::hex << c.can_id;
}

TEST_F(ScanTableTest, IndexGivesEachBucketItsFirstRowAndCount) {
  // 0x180 and 0x190 share bucket 0x30; 0x301 has its own.
  std::vector<scan_data> rows = {
      {0x180, 1, 10}, {0x180, 2, 11}, {0x190, 3, 12}, {0x301, 1, 20}, {0x301, 2, 21},
  };
  // Cleared first, so that the check after UseRows proves the index was built there.
  scan_index_built = false;
  UseRows(rows);
  EXPECT_TRUE(scan_index_built);
  // Here the rows already stand grouped by bucket, so the position in bucket order equals the row
  // number. EachBucketListsItsRowsInTableOrder shows the two apart.
  EXPECT_EQ(scan_index[0x30].first, 0);
  EXPECT_EQ(scan_index[0x30].count, 3);
  EXPECT_EQ(scan_index[0x61].first, 3);
  EXPECT_EQ(scan_index[0x61].count, 2);
  int used = 0;
  for (int bucket = 0; bucket < scan_bucket_count; ++bucket) {
    if (bucket == 0x30 || bucket == 0x61) continue;
    // An empty bucket is marked by -1, since 0 is a valid first position.
    EXPECT_EQ(scan_index[bucket].first, -1) << bucket;
    EXPECT_EQ(scan_index[bucket].count, 0) << bucket;
    used += scan_index[bucket].count;
  }
  EXPECT_EQ(used, 0);
}

// The request is twelve bytes in hex with its sum; the answer is the 24 digits Hex gives, or
// nullptr where no answer is expected.
struct AnswerCase {
  const char* what;
  const char* request;
  const char* answer;
};

TEST_F(ScanTableTest, ReadsAreAnsweredFromTheBuiltInTable) {
  // The second case needs an index that the device lacks; with such a row in the table it would
  // test an ordinary read instead.
  ASSERT_FALSE(BuiltinHas(0x180, 0x0090));
  // In a request, byte 2 is the receiver's group (0x180 >> 7 = 3), byte 4 its low bits and byte 3
  // the access: 1 reads, 0 writes. The answer swaps sender and receiver and has access 2. A long
  // index follows 0xfa, a short one stands directly in byte 5. A missing index of a known device
  // is answered with 0x8000.
  const AnswerCase cases[] = {
      {"long read of 0x180 index 0x000c", "0d 00 03 01 00 fa 00 0c 00 00 01 17",
       "03000d0200fa000c00d701ef"},
      {"index 0x180 lacks", "0d 00 03 01 00 fa 00 90 00 00 01 9b", "03000d0200fa00908000021c"},
      {"short-form read", "0d 00 03 01 00 0c 00 00 00 00 00 1d", "03000d02000c00d7000000f5"},
  };
  for (const AnswerCase& c : cases) {
    Telegram answer = Untouched();
    EXPECT_TRUE(simulate_cs_request(FromHex(c.request).data(), answer.data())) << c.what;
    EXPECT_EQ(Hex(answer), c.answer) << c.what;
  }
}

TEST_F(ScanTableTest, TelegramsWithoutAnAnswer) {
  const AnswerCase cases[] = {
      {"receiver 0x181 has no rows", "0d 00 03 01 01 fa 00 0c 00 00 01 18", nullptr},
      {"sender group 0x0E", "0e 00 03 01 00 fa 00 0c 00 00 01 18", nullptr},
      {"wrong sum", "0d 00 03 01 00 fa 00 0c 00 00 01 18", nullptr},
      {"identification, full form", "0d 00 0d 01 00 0b 00 00 00 00 00 26", nullptr},
      {"identification, short form to 0x000", "0d 00 00 00 00 fa 01 5b 00 00 01 63", nullptr},
      {"access type 3", "0d 00 03 03 00 fa 00 0c 00 00 01 19", nullptr},
  };
  // With an empty bucket the short identification would go unanswered merely for lack of rows, and
  // the case would prove nothing.
  ASSERT_GT(scan_index[0x00].count, 0);  // the short identification's bucket has rows
  for (const AnswerCase& c : cases) {
    Telegram answer = Untouched();
    EXPECT_FALSE(simulate_cs_request(FromHex(c.request).data(), answer.data())) << c.what;
    // A request without an answer must leave the caller's buffer as it was, not half filled.
    EXPECT_EQ(answer, Untouched()) << c.what;
  }
}

TEST_F(ScanTableTest, NothingIsAnsweredWhileTheTableIsNotIndexed) {
  scan_index_built = false;
  Telegram answer = Untouched();
  EXPECT_FALSE(
      simulate_cs_request(FromHex("0d 00 03 01 00 fa 00 0c 00 00 01 17").data(), answer.data()));
  EXPECT_EQ(answer, Untouched());
  // Starts at 1 to show that an unanswered read still overwrites the value with 0.
  uint16_t value = 1;
  EXPECT_FALSE(simulate_read(0x180, 0x000c, value));
  EXPECT_EQ(value, 0);
}

// The acknowledgement is ten bytes of 0x55 and their sum, 10 * 0x55 = 0x0352.
TEST_F(ScanTableTest, WriteChangesTheRowAndIsAcknowledged) {
  const char* writes[] = {
      "0d 00 03 00 00 fa 00 0c 01 23 01 3a",  // long index
      "0d 00 03 00 00 0c 01 23 00 00 00 40",  // short index
  };
  for (const char* write : writes) {
    // Fresh rows for both forms; otherwise the second write would find 0x0123 already there and
    // pass without doing anything.
    std::vector<scan_data> rows = {{0x180, 0x000b, 0x4a07}, {0x180, 0x000c, 0x00d7}};
    UseRows(rows);
    Telegram answer = Untouched();
    ASSERT_TRUE(simulate_cs_request(FromHex(write).data(), answer.data())) << write;
    EXPECT_EQ(Hex(answer), "555555555555555555550352") << write;
    uint16_t value = 0;
    EXPECT_TRUE(simulate_read(0x180, 0x000c, value));
    EXPECT_EQ(value, 0x0123) << write;
    EXPECT_EQ(rows[0].value, 0x4a07) << write;
  }
}

TEST_F(ScanTableTest, WriteChangesTheBuiltInRowInPlace) {
  const scan_data* row =
      std::find_if(std::begin(scan_data_builtin), std::end(scan_data_builtin),
                   [](const scan_data& r) { return r.can_id == 0x180 && r.index == 0x000c; });
  ASSERT_NE(row, std::end(scan_data_builtin));
  Telegram answer = Untouched();
  ASSERT_TRUE(
      simulate_cs_request(FromHex("0d 00 03 00 00 fa 00 0c 01 23 01 3a").data(), answer.data()));
  // The pointer was taken before the write, so this holds only if the write reached the built-in
  // array itself and not a copy. Other tests expect 0x00d7 in this row, so the change must not
  // outlast the test.
  EXPECT_EQ(row->value, 0x0123);
}

// A refusal is an answer too: simulate_cs_request returns true and sends ten bytes of 0xaa with
// their sum 0x06a4. A row holding 0x8000 counts as having no value, so writing to it is refused
// just like writing to a missing row.
TEST_F(ScanTableTest, WriteWithoutAUsableRowIsRefused) {
  std::vector<scan_data> rows = {{0x180, 0x000c, 0x00d7}, {0x180, 0x000d, 0x8000}};
  UseRows(rows);
  const char* writes[] = {
      "0d 00 03 00 00 fa 00 90 01 23 01 be",  // no row
      "0d 00 03 00 00 fa 00 0d 01 23 01 3b",  // row holds 0x8000
  };
  for (const char* write : writes) {
    Telegram answer = Untouched();
    ASSERT_TRUE(simulate_cs_request(FromHex(write).data(), answer.data())) << write;
    EXPECT_EQ(Hex(answer), "aaaaaaaaaaaaaaaaaaaa06a4") << write;
  }
  EXPECT_EQ(rows[0].value, 0x00d7);
  EXPECT_EQ(rows[1].value, 0x8000);
}

TEST_F(ScanTableTest, SimulateReadGivesTheValueOrWhyNot) {
  const ReadCase cases[] = {
      {0x180, 0x000c, true, 0x00d7},
      {0x180, 0x0090, true, 0x8000},  // index the device lacks
      {0x181, 0x000c, false, 0},      // device without rows
      {0x6F5, 0x000c, false, 0},      // receiver bits 4-6 make the telegram invalid
  };
  ExpectReads(cases);
}

// A hand-edited or merged file: rows of one device that do not stand together.
class ScatteredRowsTest : public ScanTableTest {
 protected:
  void SetUp() override {
    ScanTableTest::SetUp();
    UseRows(rows_);
  }
  // Three ids interleaved, with index 0x000b under both 0x180 and 0x301, so a lookup by index
  // alone would find the wrong device's row.
  std::vector<scan_data> rows_ = {{0x180, 0x000c, 0x00d7}, {0x301, 0x000b, 0x4a07},
                                  {0x603, 0x0001, 0x0011}, {0x180, 0x000b, 0x1234},
                                  {0x301, 0x0016, 0x0100}, {0x180, 0x8001, 0x0005}};
};

TEST_F(ScatteredRowsTest, ReadsFindTheRowOfTheirCanIdWhereverItStands) {
  const ReadCase cases[] = {
      {0x180, 0x000c, true, 0x00d7}, {0x180, 0x000b, true, 0x1234}, {0x180, 0x8001, true, 0x0005},
      {0x301, 0x000b, true, 0x4a07}, {0x301, 0x0016, true, 0x0100}, {0x301, 0x000c, true, 0x8000},
      {0x603, 0x0001, true, 0x0011}, {0x603, 0x000b, true, 0x8000}, {0x500, 0x000b, false, 0},
  };
  ExpectReads(cases);
}

TEST_F(ScatteredRowsTest, AWriteChangesOnlyTheRowOfItsCanId) {
  KCanFrame write;
  write.id = 0x680;
  write.len = 7;
  // 0x30 holds the receiver's group 3 in its high nibble and access 0, a write, in the low one;
  // after 0xfa come the index 0x000b and the value 0x4321.
  const uint8_t data[7] = {0x30, 0x00, 0xfa, 0x00, 0x0b, 0x43, 0x21};  // 0x180's GERAETE_ID
  std::copy(std::begin(data), std::end(data), write.data);
  uint8_t request[12];
  uint8_t answer[12];
  ASSERT_TRUE(frame_to_cs(write, request));
  ASSERT_TRUE(simulate_cs_request(request, answer));
  EXPECT_EQ(answer[0], 0x55);
  std::vector<scan_data> expected = rows_;
  // Row 3 is 0x180's. Row 1 has the same index under 0x301 and stands earlier, yet must keep its
  // value.
  expected[3].value = 0x4321;
  EXPECT_EQ(CurrentRows(), expected);
}

TEST_F(ScatteredRowsTest, EachBucketListsItsRowsInTableOrder) {
  EXPECT_EQ(scan_index[0x30].first, 0);
  EXPECT_EQ(scan_index[0x30].count, 3);
  EXPECT_EQ(scan_index[0x61].first, 3);
  EXPECT_EQ(scan_index[0x61].count, 2);
  EXPECT_EQ(scan_index[0xC3].first, 5);
  EXPECT_EQ(scan_index[0xC3].count, 1);
  // The first of a bucket is a position in this list, not a row number: bucket 0x61 starts at
  // position 3, which names row 1, followed by row 4. The rows themselves stay where they are.
  EXPECT_EQ(scan_row_order, (std::vector<int32_t>{0, 3, 5, 1, 4, 2}));
}

TEST_F(ScatteredRowsTest, SaveAndLoadKeepRowsOrderAndAnswers) {
  TempDir folder;
  const std::string file = folder.File("scattered.inc");
  ASSERT_TRUE(save_scan_table(file.c_str()));
  ASSERT_TRUE(load_scan_table(file.c_str()));
  EXPECT_EQ(CurrentRows(), rows_);
  uint16_t value = 0;
  EXPECT_TRUE(simulate_read(0x180, 0x000b, value));
  EXPECT_EQ(value, 0x1234);
}

TEST_F(ScatteredRowsTest, DeviceCodeProbesFindScatteredRows) {
  std::vector<scan_data> rows = {
      {0x480, 0x0199, 0x1200}, {0x180, 0x000c, 0x00d7}, {0x480, 0x019a, 0x0300}};
  UseRows(rows);
  EXPECT_EQ(scan_kennwort, 0x1203);
}

struct VersionCase {
  const char* what;
  std::vector<scan_data> rows;
  uint16_t code;
};

// The software number gives the code's high byte and the version its low byte. Low bytes are
// preferred, high bytes used when those are zero. The choice is made for the pair: 0x0080 with
// 0x0100 gives 0x80 and 0x00, thus 0x8000, which is refused, and not 0x8001. A result of 0 means
// that no device gave a code.
TEST_F(ScanTableTest, DeviceCodeFromSoftwareNumberAndVersion) {
  const uint16_t before = 0x1111;
  const VersionCase cases[] = {
      {"both in the high byte", {{0x480, 0x0199, 0x1200}, {0x480, 0x019a, 0x0300}}, 0x1203},
      {"both in the low byte", {{0x480, 0x0199, 0x0012}, {0x480, 0x019a, 0x0003}}, 0x1203},
      {"low bytes taken", {{0x480, 0x0199, 0x1234}, {0x480, 0x019a, 0x0056}}, 0x3456},
      {"no software number", {{0x480, 0x000b, 0x1234}, {0x480, 0x019a, 0x0056}}, 0},
      {"no version: the walk goes on", {{0x480, 0x0199, 0x1234}}, 0},
      {"number 0 is passed over",
       {{0x480, 0x0199, 0x0000},
        {0x480, 0x019a, 0x0056},
        {0x500, 0x0199, 0x0021},
        {0x500, 0x019a, 0x0004}},
       0x2104},
      {"0x601 comes before 0x480",
       {{0x480, 0x0199, 0x0012},
        {0x480, 0x019a, 0x0003},
        {0x601, 0x0199, 0x0044},
        {0x601, 0x019a, 0x0001}},
       0x4401},
      {"a code of 0x8000 goes on", {{0x480, 0x0199, 0x0080}, {0x480, 0x019a, 0x0100}}, 0},
  };
  for (const VersionCase& c : cases) {
    std::vector<scan_data> rows = c.rows;
    UseRows(rows);
    // Set after UseRows, which derives a code itself and would overwrite the marker. A derivation
    // that finds nothing must leave the old code standing.
    scan_kennwort = before;
    EXPECT_EQ(derive_version_from_scan(), c.code) << c.what;
    EXPECT_EQ(scan_kennwort, c.code == 0 ? before : c.code) << c.what;
  }
}

TEST_F(ScanTableTest, IndexBuildDerivesTheDeviceCode) {
  std::vector<scan_data> rows = {{0x480, 0x0199, 0x1200}, {0x480, 0x019a, 0x0300}};
  scan_kennwort = 0;
  UseRows(rows);
  EXPECT_EQ(scan_kennwort, 0x1203);
}

// The order decides which device's code wins when several have one, so moving a row can change the
// result. The loop runs to kennwort_probe_count, so the expected rows must grow along with the
// table.
TEST(KennwortProbeTableTest, RowsInProbeOrderEndedByIndexZero) {
  const kennwort_probe expected[] = {
      {0x601, 0x000b}, {0x301, 0x000b}, {0x480, 0x000b}, {0x500, 0x000b},
      {0x000, 0x015b}, {0x601, 0x0199}, {0x301, 0x0199}, {0x480, 0x0199},
      {0x500, 0x0199}, {0x000, 0x0199}, {0x000, 0},
  };
  for (int n = 0; n < kennwort_probe_count; ++n) {
    EXPECT_EQ(kennwort_probe_table[n].can_id, expected[n].can_id) << n;
    EXPECT_EQ(kennwort_probe_table[n].index, expected[n].index) << n;
  }
}

}  // namespace
