/*
 * Pins down the text side of the parameter table: how a raw 16-bit value reads for each type, how
 * a whole frame becomes "name = value", and how an hour and minute are parsed. The frame tests
 * reuse value_text for the expected value part, so the value tests are the ones that establish its
 * wording. Buffer limits are checked with marker bytes behind the permitted size.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/elster_table.h"

namespace {

// Takes the type as an int so that the tests can pass numbers without an enumerator, such as 17 or
// 255. A text longer than elster_value_text_size would come back cut and fail the comparison.
std::string value_text(int type, uint16_t value) {
  char text[elster_value_text_size];
  format_elster_value(text, sizeof text, static_cast<elster_type>(type), value);
  return text;
}

// Numbers are signed unless the type says otherwise, and types without a rule of their own fall
// back to signed decimal. Values outside an on/off or mode type give "?" instead of a guess.
TEST(ElsterValueFormat, EachTypeShowsItsValue) {
  struct value_case {
    int type;
    uint16_t value;
    const char* text;
  };
  // Some layouts are easy to misread. et_byte uses only the low byte, signed: 0x12F0 gives 0xF0,
  // or -16. et_little_endian swaps the bytes: 0x3412 becomes 0x1234, or 4660. et_zeit keeps the
  // minute in the high byte: 0x1E0C is 12:30. et_time_domain counts quarter hours: 0x24 is 36, or
  // 09:00.
  const value_case cases[] = {
      {et_default, 0xFFFD, "-3"},
      {et_default, 0x7FFF, "32767"},
      {et_dec_val, 215, "21.5"},
      {et_dec_val, 0xFFFB, "-0.5"},
      {et_dec_val, 0, "0.0"},
      {et_dec_val, 0x8001, "-3276.7"},
      {et_cent_val, 55, "0.55"},
      {et_cent_val, 0xFFFF, "-0.01"},
      {et_mil_val, 1005, "1.005"},
      {et_mil_val, 0x7FFF, "32.767"},
      {et_byte, 0x12F0, "-16"},
      {et_byte, 0xFF7F, "127"},
      {et_bool, 1, "on"},
      {et_bool, 0, "off"},
      {et_bool, 2, "?"},
      {et_bool, 0x0100, "?"},
      {et_little_bool, 0x0100, "on"},
      {et_little_bool, 0, "off"},
      {et_little_bool, 1, "?"},
      {et_double_val, 0xFFFF, "-1"},
      {et_triple_val, 1234, "1234"},
      {et_little_endian, 0x3412, "4660"},
      {et_little_endian, 0x00FF, "65280"},
      {et_betriebsart, 0x0000, "Notbetrieb"},
      {et_betriebsart, 0x0300, "Tagbetrieb"},
      {et_betriebsart, 0x0500, "Warmwasser"},
      {et_betriebsart, 0x0600, "?"},
      {et_betriebsart, 0x0301, "?"},
      {et_betriebsart, 0xFF00, "?"},
      {et_zeit, 0x1E0C, "12:30"},
      {et_zeit, 0x0507, "07:05"},
      {et_datum, 0x1F0C, "31.12."},
      {et_datum, 0x0102, "01.02."},
      {et_time_domain, 0x2448, "09:00-18:00"},
      {et_time_domain, 0x0000, "00:00-00:00"},
      {et_time_domain, 0x7F7F, "31:45-31:45"},
      {et_time_domain, 0x0080, "not used time domain"},
      {et_time_domain, 0x8000 | 0x0001, "not used time domain"},
      {et_dev_nr, 0, "1"},
      {et_dev_nr, 127, "128"},
      {et_dev_nr, 0x0080, "--"},
      {et_dev_nr, 0xFFFF, "--"},
      {et_err_nr, 3, "ERR HD-SENSOR"},
      {et_err_nr, 31, "ERR HD-SENSOR"},
      {et_err_nr, 2, "Schuetz klebt"},
      {et_err_nr, 33, "KEINE LEISTUNG"},
      {et_err_nr, 15, "ERR 15"},
      {et_err_nr, 0xFFFF, "ERR 65535"},
      {et_dev_id, 0x0203, "2-03"},
      {et_dev_id, 0xFF0A, "255-10"},
      {17, 0xFFFE, "-2"},
      {40, 0xFFFD, "-3"},
      {255, 7, "7"},
  };
  for (const value_case& expected : cases) {
    EXPECT_EQ(value_text(expected.type, expected.value), expected.text)
        << "type " << expected.type << " value 0x" << std::hex << expected.value;
  }
}

// 0x8000 is a marker, not the number -32768, and must win over the type's own rule, even for
// unknown types.
TEST(ElsterValueFormat, NotAvailableComesBeforeEveryType) {
  for (int type = 0; type < 256; ++type) {
    EXPECT_EQ(value_text(type, 0x8000), "not available") << "type " << type;
  }
}

// The fixed-point types must give the exact decimal text of every value.
TEST(ElsterValueFormat, FixedPointTextsAreExactForEveryValue) {
  const struct {
    elster_type type;
    int divisor;
    int decimals;
  } scales[] = {{et_dec_val, 10, 1}, {et_cent_val, 100, 2}, {et_mil_val, 1000, 3}};
  for (const auto& scale : scales) {
    // Starts at -32767 because -32768 is the bit pattern 0x8000, which reads "not available".
    for (int value = -32767; value <= 32767; ++value) {
      char expected[32];
      // The sign is printed separately because -5 / 10 is 0 and would lose it. The width comes
      // from the decimals, so 1005 thousandths give "1.005" and not "1.5".
      snprintf(expected, sizeof expected, "%s%d.%0*d", value < 0 ? "-" : "",
               std::abs(value) / scale.divisor, scale.decimals, std::abs(value) % scale.divisor);
      ASSERT_EQ(value_text(scale.type, static_cast<uint16_t>(value)), expected)
          << "type " << int(scale.type);
    }
  }
}

TEST(ElsterValueFormat, ShortBufferIsCutNotOverrun) {
  char text[8];
  memset(text, '#', sizeof text);
  // The size includes the terminator: 5 leaves room for four characters.
  format_elster_value(text, 5, et_time_domain, 0x0080);
  EXPECT_STREQ(text, "not ");
  EXPECT_EQ(std::string(text + 5, 3), "###");
}

// Starts from a read request; setting the value turns it into a frame that the formatter accepts.
KCanFrame long_frame(uint16_t index, uint16_t value) {
  KCanFrame frame;
  frame.InitElsterRead(0x680, 0x180, index);
  frame.SetElsterValue(value);
  return frame;
}

TEST(ElsterFrameFormat, NamesParameterAndValueOfALongFrame) {
  char text[elster_frame_text_size];
  EXPECT_TRUE(format_elster_frame(long_frame(0x0002, 0x00D7), text, sizeof text));
  EXPECT_STREQ(text, "KESSELSOLLTEMP = 21.5");
  EXPECT_TRUE(format_elster_frame(long_frame(0x000b, 0x0203), text, sizeof text));
  EXPECT_STREQ(text, "GERAETE_ID = 2-03");
  EXPECT_TRUE(format_elster_frame(long_frame(0x1389, 5), text, sizeof text));
  EXPECT_STREQ(text, "FEHLERNUMMER = 5");

  // A frame of len 7 in the short form: index in data[2], value in data[3..4].
  KCanFrame short_form;
  short_form.len = 7;
  // The long form has 0xFA in data[2] and the index after it. Here data[2] is the index 0x0C
  // itself and the value is 0x00D7, 215 tenths.
  const uint8_t bytes[] = {0x31, 0x00, 0x0C, 0x00, 0xD7, 0x00, 0x00};
  memcpy(short_form.data, bytes, sizeof bytes);
  EXPECT_TRUE(format_elster_frame(short_form, text, sizeof text));
  EXPECT_STREQ(text, "AUSSENTEMP = 21.5");
}

// Covers a len below and above 7, two indexes without a table entry and a default frame. A refusal
// still writes "?", so the caller's old text does not survive it.
TEST(ElsterFrameFormat, RefusesFramesThatAreNotLongOrNotKnown) {
  KCanFrame request;
  request.InitElsterRead(0x680, 0x180, 0x0002);  // len 5
  KCanFrame eight = long_frame(0x0002, 0x00D7);
  eight.len = 8;
  const KCanFrame cases[] = {request, eight, long_frame(0xffff, 1), long_frame(0x0000, 1),
                             KCanFrame()};
  for (const KCanFrame& frame : cases) {
    char text[elster_frame_text_size] = "untouched";
    EXPECT_FALSE(format_elster_frame(frame, text, sizeof text)) << "len " << frame.len;
    EXPECT_STREQ(text, "?");
  }
}

// The longest name with the longest value text of its type still fits.
TEST(ElsterFrameFormat, EveryRowFitsTheFrameText) {
  // Picked for long texts: "not available", "not used time domain" and the widest negative
  // numbers.
  const uint16_t values[] = {0x8000, 0x0080, 0x8001, 0x7FFF, 0xFFFF, 0x00FF};
  for (const elster_param& row : elster_param_table) {
    // When several rows share an index, the lookup returns just one of them, and only that row's
    // name can appear in a frame's text.
    if (elster_entry_of_index(row.index) != &row) continue;
    for (uint16_t value : values) {
      char text[elster_frame_text_size];
      ASSERT_TRUE(format_elster_frame(long_frame(row.index, value), text, sizeof text));
      // Comparing the complete text also catches a silent cut, which the return value would not
      // report.
      EXPECT_EQ(std::string(text), std::string(row.name) + " = " + value_text(row.type, value));
    }
  }
}

TEST(ElsterFrameFormat, ShortBufferIsCutNotOverrun) {
  char text[12];
  memset(text, '#', sizeof text);
  // True means that the parameter was recognised, not that its text fitted: eight characters and
  // the terminator fill the nine bytes.
  EXPECT_TRUE(format_elster_frame(long_frame(0x0002, 0x00D7), text, 9));
  EXPECT_STREQ(text, "KESSELSO");
  EXPECT_EQ(std::string(text + 9, 3), "###");
}

// Either number may be decimal or hexadecimal with 0x or $, so $17:0x3B is 23:59. Minutes need no
// leading zero, and 24 is allowed only with minute 0.
TEST(ParseHourMinute, AcceptsTimesOfDayUpToMidnight) {
  struct accepted {
    const char* text;
    int hour;
    int minute;
    size_t consumed;
  };
  const accepted cases[] = {
      {"24:00", 24, 0, 5}, {"7:5", 7, 5, 3},      {"0x0A:0", 10, 0, 6},
      {"0:00", 0, 0, 4},   {"23:59,", 23, 59, 5}, {"$17:0x3B", 23, 59, 8},
  };
  for (const accepted& expected : cases) {
    SCOPED_TRACE(expected.text);
    const char* cursor = expected.text;
    int hour = -1;
    int minute = -1;
    // The cursor is advanced past the time, which lets the caller go on parsing; in "23:59," it
    // stops at the comma.
    ASSERT_TRUE(parse_hour_minute(cursor, hour, minute));
    EXPECT_EQ(hour, expected.hour);
    EXPECT_EQ(minute, expected.minute);
    EXPECT_EQ(static_cast<size_t>(cursor - expected.text), expected.consumed);
  }
}

// The two long numbers would become 0 and -1 if they were cut to 32 signed bits, so the range has
// to be judged before such a wrap. Blanks around the colon are refused too.
TEST(ParseHourMinute, RejectsAnythingElseAndLeavesTheResultsAlone) {
  const char* const cases[] = {"24:01",         "25:00",        "12:60",  "-1:00", "12",
                               "12-30",         "12:-1",        ":30",    "12:",   "",
                               "4294967296:00", "0xFFFFFFFF:0", "12 :30", "12: 30"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const char* cursor = text;
    // A value that no valid time can produce, so any write to the results is noticed.
    int hour = -7;
    int minute = -7;
    EXPECT_FALSE(parse_hour_minute(cursor, hour, minute));
    EXPECT_EQ(hour, -7);
    EXPECT_EQ(minute, -7);
  }
}

}  // namespace
