#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

// A line typed at busquery's prompt, and what is sent for it:
//
//   typed-line = *(LF / CR / " ") text
//   text       = "en" ... / "q" ... / ""      ; ends the dialogue
//              / anything else                ; trailing " ", ".", LF and CR dropped
//
// A text of exactly 20 hexadecimal digits that reads as ten bytes (pairs of digits, blanks
// and dots between them) is the start of a telegram and gets its 16-bit sum appended:
//
//   "0d 00 0d 01 00 0b 00 00 00 00\n"    sent as "0d 00 0d 01 00 0b 00 00 00 00 00 26"
//   "0d000d01000b000000000026.\n"        24 digits, sent as "0d000d01000b000000000026"
//   "  quit\n"                           ends the dialogue

// Longest line kept: a longer one is cut there and the rest of it up to its line feed dropped.
inline constexpr size_t typed_line_max = 1022;
// The appended sum " %2.2x %2.2x".
inline constexpr size_t telegram_sum_text_length = 6;
// Room for the longest line, its sum, the line feed that sending adds and the NUL.
inline constexpr size_t typed_line_buffer_size = typed_line_max + telegram_sum_text_length + 2;

// Drops the leading line feeds, carriage returns and blanks, moving the rest to the start.
void drop_leading_space(char* line);
bool ends_dialogue(const char* text);
// Drops trailing blanks, dots, line feeds and carriage returns.
void drop_trailing_space(char* text);
int count_hex_digits(const char* text);
// Appends the sum when the text holds exactly 20 hexadecimal digits that read as ten bytes;
// `text` has room for telegram_sum_text_length more characters. True when it appended.
bool append_telegram_sum(char* text);

// All of the above on a line as read: false when the line ends the dialogue, otherwise the
// buffer holds the text to send.
bool prepare_typed_line(char* line);

// What reading one typed line gave.
enum class TypedRead {
  line,       // a whole line
  cut,        // a line of more than typed_line_max characters, cut to that many
  holds_nul,  // a line holding a NUL byte, which no text line can carry
  end,        // the end of the input, or a read interrupted by a stop signal
};

// Reads one line, up to and including its line feed (a last line may lack it), into `line`
// without the line feed; `line` holds typed_line_buffer_size characters. When given,
// `byte_ready` is asked before each byte and ends the read (as the end of the input) when
// it returns false.
TypedRead read_typed_line(std::FILE* input, char* line,
                          const std::function<bool(std::FILE*)>& byte_ready = {});
