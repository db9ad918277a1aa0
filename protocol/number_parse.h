#pragma once

#include <cstdint>

// Cursor-based parsers over terminated text: each advances the cursor past
// what it read.
bool is_hex_digit(char c);
int hex_digit_value(char c);

// Hexadecimal digits while there are any, wrapping in 32 bits; a null text gives 0.
uint32_t parse_hex(const char*& cursor);

// Exactly the next two characters as hexadecimal digits; the cursor stays on failure.
bool parse_hex_byte(const char*& cursor, uint8_t& byte);

// "0x" or "$" and hexadecimal digits (taken as a signed 32-bit number), or
// decimal with an optional '-'.
bool parse_int64(const char*& cursor, int64_t& value);

// Characters that parse_int64 consumes from the start of text; 0 for none.
int parse_number_length(int64_t& value, const char* text);
