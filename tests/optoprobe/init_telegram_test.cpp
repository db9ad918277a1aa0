#include "tools/optoprobe/init_telegram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/exceptions.h"

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& telegram) {
  return {telegram.begin(), telegram.end()};
}

struct TypedTelegram {
  const char* text;
  std::vector<std::uint8_t> sent;
};

// A case shows as its typed text, quoted with its control characters escaped.
void PrintTo(const TypedTelegram& c, std::ostream* out) {
  *out << testing::PrintToString(std::string(c.text));
}

class InitTelegramFromText : public testing::TestWithParam<TypedTelegram> {};

TEST_P(InitTelegramFromText, GivesTwelveBytesWithTheirSum) {
  EXPECT_EQ(bytes_of(init_telegram_from_text(GetParam().text)), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InitTelegramFromText,
    testing::Values(
        // ComfortSoft's identification telegram, the window's default text.
        TypedTelegram{"$0d $00 $0d $01 $00 $0b $00 $00 $00 $00",
                      {0x0D, 0x00, 0x0D, 0x01, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x26}},
        TypedTelegram{"$0d 13 $FF", {0x0D, 0x0D, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x19}},
        // Only the low byte of a larger value; leading and trailing blanks and control
        // characters are trimmed, runs of blanks separate like one.
        TypedTelegram{"\t $1FF   256 \r\n", {0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF}},
        TypedTelegram{"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        TypedTelegram{"   ", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // The eleventh token is not read, number or not.
        TypedTelegram{"1 2 3 4 5 6 7 8 9 10 11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x00, 0x37}},
        TypedTelegram{"1 2 3 4 5 6 7 8 9 10 -x,", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x00, 0x37}},
        TypedTelegram{"$ff $ff $ff $ff $ff $ff $ff $ff $ff $ff",
                      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x09, 0xF6}}));

TEST(InitTelegramFromText, ATokenThatIsNoNumberRaisesTheConversionError) {
  const char* const refused[] = {
      "$0d,$00",               // a comma ends the token and starts an empty one
      "$0d, $00",              //
      "0d",                    // hexadecimal letters without "$"
      "1 2 a",                 //
      "-3",                    // a minus sign starts no token
      "1 -3",                  //
      "$",                     // a bare "$"
      "1\t2",                  // only blanks separate
      "1 2 3 4 5 6 7 8 9 1a",  // the tenth token is read
  };
  for (const char* text : refused) {
    EXPECT_THROW(init_telegram_from_text(text), EConvertError) << text;
  }
}

TEST(InitTelegramFromText, TheErrorNamesTheToken) {
  const std::pair<const char*, const char*> cases[] = {
      {"$0d 1a", "'1a' is not a valid integer value"},
      {"$0d 1x", "'' is not a valid integer value"},
  };
  for (const auto& [text, message] : cases) {
    try {
      init_telegram_from_text(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), message) << text;
    }
  }
}

}  // namespace
