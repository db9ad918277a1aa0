#pragma once

#include <cstdint>

// Byte conversions between the console window's code pages, done by the C library's iconv
// and kept per byte once asked: written bytes may come in the OEM code page 850, cells
// hold and show Windows-1252 bytes.

// The Windows-1252 byte of an OEM code page 850 byte; a character that code page 1252 lacks
// becomes its nearest form, or '?' where there is none.
std::uint8_t OemToAnsiByte(std::uint8_t oem);

// The Unicode character that a Windows-1252 byte shows. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) show as the control characters of the same number.
char32_t AnsiToUnicode(std::uint8_t ansi);

// The Windows-1252 byte of a typed Unicode character; 0 when code page 1252 lacks it.
std::uint8_t UnicodeToAnsi(char32_t character);
