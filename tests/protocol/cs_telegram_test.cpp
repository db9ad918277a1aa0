/*
 * Exercises the twelve-byte telegram: ten content bytes followed by their sum, high byte first.
 * Text goes in through hex_to_cs and comes out through cs_to_hex, cs_to_frame and frame_to_cs
 * convert to and from CAN frames, and cs_classify sorts requests into kinds. Most expectations are
 * compared as hex text, so a failure prints the whole telegram. Several tests fill the output with
 * a marker first, to tell bytes that were written from bytes left alone.
 */
#include "protocol/cs_telegram.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "protocol/cs_classify.h"

namespace {

using Telegram = std::array<uint8_t, 12>;

// Copies twelve bytes unconditionally, so the source must be a full telegram; the short
// identification form is copied separately with its own length.
Telegram Full(const uint8_t* bytes) {
  Telegram telegram{};
  std::memcpy(telegram.data(), bytes, 12);
  return telegram;
}

std::string Hex(const Telegram& telegram) {
  // Two digits for each of the twelve bytes plus the terminator.
  char text[25];
  cs_to_hex(telegram.data(), text);
  return text;
}

TEST(CsTelegramTest, AcknowledgementsCarryTheirSum) {
  Telegram ok{}, failure{}, with_value{};
  cs_ack(ok.data(), true);
  cs_ack(failure.data(), false);
  cs_ack_value(with_value.data(), 0x1234);
  // Ten times 0x55 is 850, or 0x0352. With a value only eight filler bytes remain: 8 * 0x55 + 0x12
  // + 0x34 = 0x02ee.
  EXPECT_EQ(Hex(ok), "555555555555555555550352");
  EXPECT_EQ(Hex(failure), "aaaaaaaaaaaaaaaaaaaa06a4");
  EXPECT_EQ(Hex(with_value),
            "55555555555555551234"
            "02ee");
  EXPECT_TRUE(cs_checksum_ok(with_value.data()));
}

TEST(CsTelegramTest, ChecksumIsTheBigEndianSumOfTenBytes) {
  Telegram telegram;
  telegram.fill(0xFF);
  EXPECT_EQ(cs_checksum(telegram.data()), 2550);
  // cs_checksum computes the sum from the content, while cs_checksum_of reads the one stored in
  // the last two bytes; here they differ until cs_set_checksum stores 2550, or 0x09F6.
  EXPECT_EQ(cs_checksum_of(telegram.data()), 0xFFFF);
  EXPECT_FALSE(cs_checksum_ok(telegram.data()));
  cs_set_checksum(telegram.data());
  EXPECT_EQ(telegram[10], 0x09);
  EXPECT_EQ(telegram[11], 0xF6);
  EXPECT_TRUE(cs_checksum_ok(telegram.data()));
  telegram[9] = 0xFE;
  EXPECT_FALSE(cs_checksum_ok(telegram.data()));
}

TEST(CsTelegramTest, ToHexWritesTwentyFourLowerCaseDigits) {
  char text[32];
  std::memset(text, '#', sizeof text);
  cs_to_hex(cs_init_full, text);
  EXPECT_STREQ(text, "0d000d01000b000000000026");
  // The terminator belongs at index 24, so this byte must keep its marker.
  EXPECT_EQ(text[25], '#');
}

struct HexCase {
  const char* text;
  // Whether ten bytes are enough; the sum is then computed instead of read.
  bool accept_ten;
  bool ok;
  const char* telegram;  // as cs_to_hex prints it, when ok
};

// Blanks and dots may stand between byte pairs but not inside one, and reading stops after twelve
// bytes, whatever follows. A given sum is kept without being verified, as the case ending in 27
// shows. With accept_ten, exactly ten bytes before the stop also pass, while eleven fail.
TEST(CsTelegramTest, HexToCsParsesTelegramText) {
  const HexCase cases[] = {
      {"0d000d01000b000000000026", false, true, "0d000d01000b000000000026"},
      {"0d 00 0d 01 00 0b 00 00 00 00", true, true, "0d000d01000b000000000026"},
      {"0d.00.0d.01.00.0b.00.00.00.00.00.27", false, true, "0d000d01000b000000000027"},
      {"0d 00 0d 01 00 0b 00 00 00 00", false, false, nullptr},
      {"0d 0", true, false, nullptr},
      {"", true, false, nullptr},
      {" . ", true, false, nullptr},
      {"0D000D01000B00000000", true, true, "0d000d01000b000000000026"},
      {"  0d000d01000b000000000026 trailing text", false, true, "0d000d01000b000000000026"},
      {"0d000d01000b0000000000267", false, true, "0d000d01000b000000000026"},
      {"0d000d01000b0000000000", true, false, nullptr},                   // eleven bytes
      {"0d000d01000b000000000", true, true, "0d000d01000b000000000026"},  // ten, then a lone digit
      {"0d000d01000b00000000x0", true, true, "0d000d01000b000000000026"},
      {"0d0 00d01000b000000000026", false, false, nullptr},  // a pair split by a blank
      {"0d-00-0d-01-00-0b-00-00-00-00", true, false, nullptr},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.text);
    Telegram telegram{};
    EXPECT_EQ(hex_to_cs(telegram.data(), c.text, c.accept_ten), c.ok);
    if (c.ok) {
      EXPECT_EQ(Hex(telegram), c.telegram);
    }
  }
}

// The output is written as the text is read, so a caller must not expect its old telegram back
// after a failure. Here two pairs arrive before the lone digit, and the third byte keeps its
// marker.
TEST(CsTelegramTest, HexToCsKeepsBytesReadBeforeAFailure) {
  Telegram telegram;
  telegram.fill(0xEE);
  EXPECT_FALSE(hex_to_cs(telegram.data(), "01 02 0", true));
  EXPECT_EQ(telegram[0], 0x01);
  EXPECT_EQ(telegram[1], 0x02);
  EXPECT_EQ(telegram[2], 0xEE);
  EXPECT_FALSE(hex_to_cs(telegram.data(), nullptr, true));
}

TEST(CsTelegramTest, ToFrameOfTheIdentificationTelegram) {
  KCanFrame frame;
  // Stale contents, to show that the conversion resets the counter and clears the data byte beyond
  // the frame's length.
  frame.counter = 4;
  frame.data[7] = 0x99;
  EXPECT_TRUE(cs_to_frame(cs_init_full, frame));
  // The group in byte 0 is shifted left by seven: 0x0d << 7 is 0x680. Bytes 2 and 3 share data[0]
  // as its high and low half, giving 0xD1.
  EXPECT_EQ(frame.id, 0x680u);
  EXPECT_EQ(frame.len, 7);
  EXPECT_EQ(frame.counter, 0u);
  const uint8_t data[8] = {0xD1, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(frame.data, data, 8), 0);
}

TEST(CsTelegramTest, ToFrameFillsTheFrameEvenWhenItFails) {
  Telegram wide_sender = Full(cs_init_full);
  // Too large for a four-bit group. The sum is renewed so that the group is the only reason for
  // the failure; its low half still gives id 0x680.
  wide_sender[0] = 0x1D;
  cs_set_checksum(wide_sender.data());
  KCanFrame frame;
  EXPECT_FALSE(cs_to_frame(wide_sender.data(), frame));
  EXPECT_EQ(frame.id, 0x680u);

  Telegram wrong_sum = Full(cs_init_full);
  wrong_sum[11] = 0x27;
  EXPECT_FALSE(cs_to_frame(wrong_sum.data(), frame));
  EXPECT_EQ(frame.id, 0x680u);
  EXPECT_EQ(frame.data[0], 0xD1);
}

// InitElsterRead sets up the request and len is then overridden. At len 7 the value bytes count as
// real data and are zero; at len 5 frame_to_cs puts 0x8008 in their place.
KCanFrame ReadRequest(int len) {
  KCanFrame frame;
  frame.InitElsterRead(0x680, 0x180, 0x000c);
  frame.len = len;
  return frame;
}

// The return value tells whether the frame can be represented, but the telegram is filled in and
// given a matching sum either way. A valid sum is therefore no sign of success. For id 0x800 the
// group no longer fits in four bits and byte 0 becomes 00.
TEST(CsTelegramTest, FrameToCsWritesTheTelegramEvenWhenItFails) {
  struct Case {
    const char* name;
    KCanFrame frame;
    bool ok;
    const char* telegram;
  };
  KCanFrame extended = ReadRequest(5);
  extended.id |= KCanFrame::extended_flag;
  KCanFrame remote = ReadRequest(7);
  remote.id |= KCanFrame::remote_flag;
  KCanFrame wide_id = ReadRequest(7);
  wide_id.id = 0x800;
  KCanFrame top_id = ReadRequest(7);
  top_id.id = 0x7FF;
  KCanFrame with_value = ReadRequest(7);
  with_value.SetElsterValue(0xBEEF);
  const Case cases[] = {
      {"read request len 5", ReadRequest(5), true,
       "0d000301"
       "00fa000c8008019f"},
      // 0x0d + 0x03 + 0x01 + 0xfa + 0x0c = 0x0117
      {"value 0 len 7", ReadRequest(7), true,
       "0d000301"
       "00fa000c00000117"},
      {"value len 7", with_value, true,
       "0d000301"
       "00fa000cbeef02c4"},
      {"highest standard id", top_id, true,
       "0f0f0301"
       "00fa000c00000128"},
      {"len 6", ReadRequest(6), false,
       "0d000301"
       "00fa000c00000117"},
      {"extended", extended, false,
       "0d000301"
       "00fa000c8008019f"},
      {"remote", remote, false,
       "0d000301"
       "00fa000c00000117"},
      {"id above 11 bits", wide_id, false,
       "00000301"
       "00fa000c0000010a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Telegram telegram;
    // Any byte that frame_to_cs skipped would show as ee in the comparison.
    telegram.fill(0xEE);
    EXPECT_EQ(frame_to_cs(c.frame, telegram.data()), c.ok);
    EXPECT_EQ(Hex(telegram), c.telegram);
    EXPECT_TRUE(cs_checksum_ok(telegram.data()));
  }
}

// The request carries a zero value, as a frame of len 7 does, and not the 0x8008 of a len 5 read.
TEST(CsTelegramTest, ReadRequestIsComfortSoftsSevenByteRead) {
  Telegram telegram;
  EXPECT_TRUE(cs_read_request(0x180, 0x000c, telegram.data()));
  EXPECT_EQ(Hex(telegram), "0d00030100fa000c00000117");
  // The receiver's group goes into byte 2, its low seven bits into byte 4.
  EXPECT_TRUE(cs_read_request(0x6F3, 0x1234, telegram.data()));
  // 0x6F3 splits into group 0x0d and low bits 0x73, since 0x0d << 7 is 0x680 and 0x680 + 0x73 is
  // 0x6F3.
  EXPECT_EQ(Hex(telegram), "0d000d0173fa1234000001ce");
}

// Bytes 0 to 3 are at most 0x0f in these texts, because each has only four bits in the frame;
// larger ones could not come back unchanged.
TEST(CsTelegramTest, TelegramSurvivesTheRoundTripThroughAFrame) {
  const char* texts[] = {
      "0d000d01000b000000000026",
      "0d000301"
      "00fa000c00000117",
      "03000d02"
      "00fa000c1234",
      "0f0f0f0f"
      "0fffffffffff",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Telegram telegram{};
    ASSERT_TRUE(hex_to_cs(telegram.data(), text, true));
    // Gives each text a correct sum, without which cs_to_frame would refuse it.
    cs_set_checksum(telegram.data());
    KCanFrame frame;
    ASSERT_TRUE(cs_to_frame(telegram.data(), frame));
    Telegram back{};
    EXPECT_TRUE(frame_to_cs(frame, back.data()));
    EXPECT_EQ(Hex(back), Hex(telegram));
  }
}

TEST(CsTelegramTest, EqualComparesAllTwelveBytes) {
  Telegram a = Full(cs_init_full);
  // Flips one bit at each position, the sum included, so a comparison that stops short is caught.
  for (int i = 0; i < 12; ++i) {
    Telegram b = a;
    b[i] ^= 0x01;
    EXPECT_FALSE(cs_equal(a.data(), b.data())) << "byte " << i;
  }
  Telegram same = a;
  EXPECT_TRUE(cs_equal(a.data(), same.data()));
}

// The short form is recognised by its first eight bytes and the tail may be anything. The full
// form must match in all twelve, including the sum.
TEST(CsTelegramTest, IdentificationHasAShortAndAFullForm) {
  Telegram short_form{};
  std::memcpy(short_form.data(), cs_init_short, 8);
  for (uint8_t tail : {uint8_t{0x00}, uint8_t{0x5A}, uint8_t{0xFF}}) {
    short_form[8] = short_form[9] = short_form[10] = short_form[11] = tail;
    EXPECT_TRUE(cs_is_init(short_form.data()));
  }
  short_form[7] = 0x5C;
  EXPECT_FALSE(cs_is_init(short_form.data()));

  EXPECT_TRUE(cs_is_init(cs_init_full));
  for (int i = 0; i < 12; ++i) {
    Telegram changed = Full(cs_init_full);
    changed[i] ^= 0x01;
    EXPECT_FALSE(cs_is_init(changed.data())) << "byte " << i;
  }
}

struct ClassifyCase {
  const char* text;  // ten bytes, the sum is added
  int kind;
};

// Cases whose sender group is ComfortSoft's own, so that both builds agree.
const ClassifyCase comfortsoft_cases[] = {
    {"0d00000000fa015b0000", cs_identification},  // short form, any tail
    {"0d00000000fa015b1234", cs_identification},
    {"0d000d01000b00000000", cs_identification},
    {"0d000001000c00000000", cs_invalid},  // read, group 0, short index
    {"0d00000100fa000c0000", cs_read},
    {"0d00000100fb000c0000", cs_read},
    {"0d000001001000000000", cs_read},
    {"0d000301000c00000000", cs_read},
    {"0d00030110fa000c0000", cs_invalid},  // receiver low bits 0x10
    {"0d00000000fa000c1234", cs_invalid},  // long write to group 0
    {"0d00030000fa000c1234", cs_write_long},
    {"0d000000000c12340000", cs_write_short},
    {"0d00030010fa000c1234", cs_invalid},
    {"0d000302000c12340000", cs_invalid},  // a response
    {"0d000303000c12340000", cs_invalid},
};

TEST(CsClassifyTest, KindsOfComfortSoftRequests) {
  for (const ClassifyCase& c : comfortsoft_cases) {
    Telegram telegram{};
    ASSERT_TRUE(hex_to_cs(telegram.data(), c.text, true)) << c.text;
    EXPECT_EQ(cs_classify(telegram.data()), c.kind) << c.text;
    // The full identification form is the exception to the rule checked below, because its sum is
    // part of the match.
    if (cs_equal(telegram.data(), cs_init_full)) continue;
    telegram[10] ^= 0x40;  // the sum is not examined
    EXPECT_EQ(cs_classify(telegram.data()), c.kind) << c.text << " with a wrong sum";
  }
  // The full identification form includes its sum; changed, it is a plain read.
  uint8_t not_quite_init[12];
  ASSERT_TRUE(hex_to_cs(not_quite_init, "0d000d01000b000000000027", false));
  EXPECT_EQ(cs_classify(not_quite_init), cs_read);
}

TEST(CsClassifyTest, WindowBuildIgnoresTheSenderGroup) {
  for (const ClassifyCase& c : comfortsoft_cases) {
    Telegram telegram{};
    ASSERT_TRUE(hex_to_cs(telegram.data(), c.text, true)) << c.text;
    // Identification depends on the sender byte, so changing that byte would change the kind.
    if (cs_is_init(telegram.data())) continue;
    // The stored sum is now stale, which doesn't matter because cs_classify ignores it.
    telegram[0] = 0x0E;
    EXPECT_EQ(cs_classify(telegram.data()), c.kind) << c.text << " from group 0x0E";
  }
}

}  // namespace
