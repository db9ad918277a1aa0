// One complete telegram from ComfortSoft, answered by the console bridge from the built-in
// scan table with the console program's filters (Elster lines only, writes reach the table).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/bridge_loop.h"
#include "tests/bridge_console/bridge_fixture.h"
#include "tests/support/case_printing.h"

namespace {

using case_printing::PrintTo;

// One row of the table test. Both expectations are compared whole, so an empty `printed` demands
// that the console stays silent.
struct TelegramCase {
  const char* name;
  CsTelegram request;
  std::optional<CsTelegram> answer;  // nothing: no byte goes to ComfortSoft
  std::string printed;
};

// A telegram case prints as its name and the request's 24 hex digits.
void PrintTo(const TelegramCase& c, std::ostream* out) {
  *out << c.name << ' ' << cs_hex(c.request);
}

// Flips the lowest bit of the last byte, which belongs to the sum and not to the data. A read of
// 180.000c sums to 0x0117 and leaves here as 0x0116, the value seen in the "invalid:" line below.
// The telegram is taken by value, so the caller's copy keeps its good sum.
CsTelegram with_bad_sum(CsTelegram telegram) {
  telegram[11] ^= 0x01;
  return telegram;
}

// FilterFlags is a base so that Handle can pass `filters()` with the flags at their defaults; a
// case that needs another flag has to set it before calling Handle.
class HandleTelegramTest : public BridgeTest,
                           protected FilterFlags,
                           public testing::WithParamInterface<TelegramCase> {
 protected:
  // The bytes written to ComfortSoft and the console text of one telegram.
  std::pair<std::vector<std::uint8_t>, std::string> Handle(const CsTelegram& request) {
    // The line has to be in place before the telegram is handled, since the answer is written to
    // it. Each call asks for a line anew, so `written` holds the answer to this request alone,
    // even when a test calls Handle twice.
    ScriptedSerialDevice& line = UseLine();
    testing::internal::CaptureStdout();
    handle_telegram(request.data(), filters());
    std::string printed = testing::internal::GetCapturedStdout();
    return {line.written(), printed};
  }
};

TEST_P(HandleTelegramTest, AnswersFromTheBuiltInTable) {
  // The identification case expects this very number back in its acknowledgement, so it is set
  // before the telegram is handled.
  kennwort = 0x4a07;
  const TelegramCase& c = GetParam();
  auto [written, printed] = Handle(c.request);
  if (c.answer) {
    EXPECT_EQ(written, bytes_of(*c.answer));
  } else {
    EXPECT_TRUE(written.empty());
  }
  EXPECT_EQ(printed, c.printed);
}

// The first data byte is the receiver divided by 8: 0x180 gives 30, and 0x100 gives the 20 of a
// later row. The right-hand column shows the bytes as text, so 0x30 appears as "0", 0x20 as a
// blank and the others as dots.
const std::string write_dump_180_000c_00d8 =
    "send:      680 00 [7] 30 00 fa 00 0c 00 d8     0......\n";

// Temperatures are stored in tenths: 0x00d7 is 215, shown as 21.5. A missing index of a known
// receiver reads as 0x8000, but a receiver without rows gets no answer at all. For a missing index
// the long write, with fa before a two-byte index, is acknowledged, while the short write, with
// the index in place of fa, is refused. A bad sum gets the same refusal.
INSTANTIATE_TEST_SUITE_P(
    ConsoleFilters, HandleTelegramTest,
    testing::Values(TelegramCase{"Identification", cs_identification_telegram(),
                                 cs_ack_value_telegram(0x4a07), ""},
                    TelegramCase{"ReadOfStoredValue", cs_read_telegram(0x180, 0x000c),
                                 cs_read_answer_telegram(0x180, 0x000c, 0x00d7),
                                 "Elster 180.000c.00d7: AUSSENTEMP = 21.5\n"},
                    TelegramCase{"ReadOfMissingIndex", cs_read_telegram(0x180, 0x0001),
                                 cs_read_answer_telegram(0x180, 0x0001, 0x8000),
                                 "Elster 180.0001.8000: FEHLERMELDUNG = not available\n"},
                    TelegramCase{"ReadOfReceiverWithoutRows", cs_read_telegram(0x100, 0x000c),
                                 std::nullopt, ""},
                    TelegramCase{"LongWriteOfStoredIndex", cs_write_telegram(0x180, 0x000c, 0x00d8),
                                 cs_ack_telegram(true),
                                 write_dump_180_000c_00d8 +
                                     "Elster (sent ok) 180.000c.00d8: AUSSENTEMP = 21.6\n"},
                    TelegramCase{"LongWriteOfMissingIndexIsAcknowledged",
                                 cs_write_telegram(0x180, 0x0001, 0x0005), cs_ack_telegram(true),
                                 "send:      680 00 [7] 30 00 fa 00 01 00 05     0......\n"
                                 "Elster (sent ok) 180.0001.0005: FEHLERMELDUNG = 5\n"},
                    TelegramCase{"ShortWriteOfMissingIndexFails",
                                 cs_write_short_telegram(0x180, 0x01, 0x0005),
                                 cs_ack_telegram(false),
                                 "send:      680 00 [7] 30 00 01 00 05 00 00     0......\n"
                                 "Elster (sent failed) 180.0001.0005: FEHLERMELDUNG = 5\n"},
                    TelegramCase{"WriteToReceiverWithoutRows",
                                 cs_write_telegram(0x100, 0x000c, 0x0005), std::nullopt,
                                 "send:      680 00 [7] 20 00 fa 00 0c 00 05      ......\n"},
                    TelegramCase{"BadSum", with_bad_sum(cs_read_telegram(0x180, 0x000c)),
                                 cs_ack_telegram(false), "invalid: 0d00030100fa000c00000116\n"}),
    CaseName());

// The two calls share one table, so the second proves that the write changed it and was not merely
// acknowledged. 0x0123 is 291 and prints as 29.1.
TEST_F(HandleTelegramTest, WrittenValueIsReadBack) {
  Handle(cs_write_telegram(0x180, 0x000c, 0x0123));
  auto [written, printed] = Handle(cs_read_telegram(0x180, 0x000c));
  EXPECT_EQ(written, bytes_of(cs_read_answer_telegram(0x180, 0x000c, 0x0123)));
  EXPECT_EQ(printed, "Elster 180.000c.0123: AUSSENTEMP = 29.1\n");
}

}  // namespace
