#pragma once

#include <string>
#include <string_view>

// Bytes of the ANSI code page (Windows-1252) as UTF-8, the toolkit's text encoding,
// converted through the C library's iconv. The five bytes that Windows-1252 leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same
// number, as Windows turns them.
std::string AnsiToUtf8(std::string_view ansi);
