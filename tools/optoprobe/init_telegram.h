#pragma once

#include <string>
#include <string_view>

// The telegram that the tester sends, from the text typed into its window: up to ten
// numbers separated by blanks (0x20 only), each decimal or "$" and hexadecimal digits as
// StrToInt reads them; each gives one byte (its low byte), zero bytes fill up to ten,
// then the 16-bit sum of the ten, high byte first. Numbers after the tenth are not read.
//   "$0d $00 $0d $01 $00 $0b $00 $00 $00 $00"  ->  0D 00 0D 01 00 0B 00 00 00 00 00 26
//   "$0d 13 $FF"                               ->  0D 0D FF 00 00 00 00 00 00 00 01 19
//   ""                                         ->  twelve 00
// A token that is no number ("a1", "-3", "$", a comma) raises StrToInt's EConvertError.
std::string init_telegram_from_text(std::string_view text);
