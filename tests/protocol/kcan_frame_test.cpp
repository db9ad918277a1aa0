/*
 * Checks how KCanFrame packs an Elster telegram into at most seven data bytes and reads it back.
 * The upper half of data[0] and part of data[1] give the receiver, and the lower half of data[0]
 * gives the type. If data[2] is 0xFA, a two-byte index follows and then the value; otherwise
 * data[2] is itself the index and the value comes straight after it. The tests build requests with
 * InitElsterRead or raw bytes with MakeFrame, then ask for index, value, type and match. The
 * length decides which of these fields exist.
 */
#include "protocol/kcan_frame.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tests/support/can_frames.h"

namespace {

std::vector<uint8_t> DataOf(const KCanFrame& frame) {
  // Needs a len from 0 to the size of data; a frame with any other length must not be passed in.
  return std::vector<uint8_t>(frame.data, frame.data + frame.len);
}

TEST(KCanFrameTest, ClearedFrameHasNoIndexValueOrResponse) {
  KCanFrame frame = MakeFrame(0x180, {0xD2, 0x79, 0xFA, 0x00, 0x0C, 0x12, 0x34, 0x56});
  frame.counter = 7;
  frame.day = 8825;
  frame.ms = 1000;
  frame.flags = 3;
  frame.Clear();

  EXPECT_EQ(frame.counter, 0u);
  EXPECT_EQ(frame.day, 0u);
  EXPECT_EQ(frame.ms, 0u);
  EXPECT_EQ(frame.id, 0u);
  EXPECT_EQ(frame.len, 0);
  EXPECT_EQ(frame.flags, 0u);
  // Goes over the whole array, since with len at 0 a check of the valid bytes alone would look at
  // nothing.
  for (uint8_t byte : frame.data) EXPECT_EQ(byte, 0);
  // -1 means no index, which keeps it apart from the real index 0. The value has no such mark: 0
  // is also what a frame without a value gives.
  EXPECT_EQ(frame.GetElsterIndex(), -1);
  EXPECT_EQ(frame.GetElsterValue(), 0);
  EXPECT_FALSE(frame.IsResponse());
  EXPECT_EQ(frame.GetReceiverId(), 0);
}

struct ReadRequestCase {
  uint16_t sender;
  uint16_t receiver;
  uint16_t index;
  std::vector<uint8_t> data;
  uint16_t receiver_read_back;
};

TEST(KCanFrameTest, InitElsterReadAddressesTheReceiver) {
  // The receiver is split at bit 7. For 0x6F5, shifting right by 7 gives 0xD, which joins type 1
  // to make 0xD1, and the low seven bits give 0x75. Reading back takes 0xD * 0x80 = 0x680 and only
  // the low four bits of data[1], which makes 0x685.
  const ReadRequestCase cases[] = {
      {0x680, 0x180, 0x000b, {0x31, 0x00, 0xFA, 0x00, 0x0B}, 0x180},
      {0x700, 0x301, 0x1234, {0x61, 0x01, 0xFA, 0x12, 0x34}, 0x301},
      // Bits 4-6 of the receiver only survive in data[1].
      {0x680, 0x6F5, 0xFFFF, {0xD1, 0x75, 0xFA, 0xFF, 0xFF}, 0x685},
  };
  for (const ReadRequestCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "receiver 0x" << std::hex << c.receiver);
    // Starts from a full frame with another id, so anything InitElsterRead fails to reset shows up
    // below.
    KCanFrame frame = MakeFrame(0x123, {9, 9, 9, 9, 9, 9, 9, 9});
    frame.counter = 5;
    frame.day = 3;
    frame.InitElsterRead(c.sender, c.receiver, c.index);
    EXPECT_EQ(frame.id, c.sender);
    EXPECT_EQ(frame.counter, 0u);
    EXPECT_EQ(frame.day, 0u);
    EXPECT_EQ(DataOf(frame), c.data);
    EXPECT_EQ(frame.data[5], 0);  // the stale bytes behind len are gone
    EXPECT_EQ(frame.data[7], 0);
    EXPECT_EQ(frame.GetReceiverId(), c.receiver_read_back);
    EXPECT_EQ(frame.GetElsterIndex(), c.index);
    EXPECT_EQ(frame.GetElsterValue(), c.index);  // the last two bytes
    EXPECT_FALSE(frame.IsResponse());
  }
}

struct SetValueCase {
  const char* name;
  KCanFrame frame;
  bool ok;
  std::vector<uint8_t> data_after;
};

TEST(KCanFrameTest, SetElsterValueWritesTheFormsPlace) {
  KCanFrame read_request;
  read_request.InitElsterRead(0x680, 0x180, 0x000b);
  // A five-byte frame with 0xFA has no room for a value yet, so setting one makes it seven bytes
  // long. The short form writes to data[3] and data[4] and keeps its length, even with bytes
  // behind the value. Lengths 6 and 0 are refused and the frame stays as it was.
  const SetValueCase cases[] = {
      {"long read request", read_request, true, {0x31, 0x00, 0xFA, 0x00, 0x0B, 0x12, 0x34}},
      {"short form len 5",
       MakeFrame(0x680, {0x30, 0x00, 0x0C, 0x00, 0x00}),
       true,
       {0x30, 0x00, 0x0C, 0x12, 0x34}},
      {"short form len 7",
       MakeFrame(0x680, {0x30, 0x00, 0x0C, 0x00, 0x00, 0x77, 0x88}),
       true,
       {0x30, 0x00, 0x0C, 0x12, 0x34, 0x77, 0x88}},
      {"long form len 7",
       MakeFrame(0x680, {0x30, 0x00, 0xFA, 0x01, 0x02, 0x00, 0x00}),
       true,
       {0x30, 0x00, 0xFA, 0x01, 0x02, 0x12, 0x34}},
      {"len 6",
       MakeFrame(0x680, {0x30, 0x00, 0xFA, 0x01, 0x02, 0x03}),
       false,
       {0x30, 0x00, 0xFA, 0x01, 0x02, 0x03}},
      {"len 0", KCanFrame(), false, {}},
  };
  for (const SetValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy, as the cases are const and SetElsterValue changes the frame.
    KCanFrame frame = c.frame;
    EXPECT_EQ(frame.SetElsterValue(0x1234), c.ok);
    EXPECT_EQ(DataOf(frame), c.data_after);
    if (c.ok) {
      EXPECT_EQ(frame.GetElsterValue(), 0x1234);
    }
  }
}

TEST(KCanFrameTest, ValueAndIndexDependOnLength) {
  struct Case {
    int len;
    uint8_t byte2;
    int value;
    int index;
  };
  // data = 10 20 <byte2> 30 40 50 60 70, only len of them valid
  const Case cases[] = {
      {0, 0x0C, 0, -1},        {1, 0x0C, 0, -1},        {2, 0x0C, 0x1020, -1},
      {4, 0x0C, 0x0C30, -1},   {5, 0x0C, 0x3040, 0x0C}, {5, 0xFA, 0x3040, 0x3040},
      {6, 0x0C, 0x4050, 0x0C}, {7, 0x0C, 0x3040, 0x0C}, {7, 0xFA, 0x5060, 0x3040},
      {8, 0xFA, 0, -1},        {9, 0xFA, 0, -1},        {-1, 0xFA, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "len " << c.len << " byte2 " << int(c.byte2));
    KCanFrame frame = MakeFrame(0x180, {0x10, 0x20, c.byte2, 0x30, 0x40, 0x50, 0x60, 0x70});
    // Set after the frame is filled, so the bytes behind len hold real values that a wrong read
    // would pick up.
    frame.len = c.len;
    EXPECT_EQ(frame.GetElsterValue(), c.value);
    EXPECT_EQ(frame.GetElsterIndex(), c.index);
  }
}

TEST(KCanFrameTest, ResponseIsTypeTwoOrTypeZeroWith0x79) {
  for (int type = 0; type < 16; ++type) {
    for (uint8_t second : {uint8_t{0x79}, uint8_t{0x00}, uint8_t{0x78}}) {
      // The upper half 0xD belongs to the receiver and must have no influence; only the lower half
      // is the type.
      KCanFrame frame = MakeFrame(0x180, {static_cast<uint8_t>(0xD0 | type), second, 0x0C});
      bool expected = type == 2 || (type == 0 && second == 0x79);
      EXPECT_EQ(frame.IsResponse(), expected) << "type " << type << " data[1] " << int(second);
    }
  }
}

TEST(KCanFrameTest, AnswerMatchesOnSenderAndReceiverGroups) {
  KCanFrame request;
  request.InitElsterRead(0x680, 0x180, 0x000c);
  struct Case {
    const char* name;
    KCanFrame answer;
    bool matches;
  };
  // Groups are ids without their low seven bits. The request goes to 0x180, group 3, so 0x1FF
  // still fits and 0x200, group 4, does not. The upper half of the answer's data[0] must name the
  // asker: 0xD stands for 0x680, while 0xC stands for 0x600. The index is not compared, so a
  // caller that needs a certain parameter has to check it as well.
  const Case cases[] = {
      {"exact answer", MakeFrame(0x180, {0xD2, 0x00, 0xFA, 0x00, 0x0C, 0x01, 0x02}), true},
      {"other index, low id bits", MakeFrame(0x1FF, {0xD2, 0x00, 0x0B, 0x00, 0x00}), true},
      {"type is not compared", MakeFrame(0x180, {0xD1, 0x00, 0xFA, 0x00, 0x0C}), true},
      {"other sender group", MakeFrame(0x200, {0xD2, 0x00, 0xFA, 0x00, 0x0C, 0x01, 0x02}), false},
      {"to another group", MakeFrame(0x180, {0xC2, 0x00, 0xFA, 0x00, 0x0C, 0x01, 0x02}), false},
      {"the request itself", request, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.IsAnswerTo(request), c.matches) << c.name;
  }
}

TEST(KCanFrameTest, SameDataComparesLengthAndValidBytesOnly) {
  KCanFrame a = MakeFrame(0x180, {1, 2, 3});
  KCanFrame b = MakeFrame(0x680, {1, 2, 3});
  b.counter = 9;
  b.data[5] = 0xEE;  // behind len
  EXPECT_TRUE(a.SameData(b));

  // The extra byte is zero, the same as the unused byte in the shorter frame, so only the
  // comparison of lengths can tell the two apart.
  KCanFrame longer = MakeFrame(0x180, {1, 2, 3, 0});
  EXPECT_FALSE(a.SameData(longer));

  KCanFrame different = MakeFrame(0x180, {1, 2, 4});
  EXPECT_FALSE(a.SameData(different));
}

}  // namespace
