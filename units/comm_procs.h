#pragma once

#include <cstdint>
#include <string>

// A 16-bit boolean, as several of the serial port's results are: all bits set for true.
using WordBool = std::uint16_t;
inline constexpr WordBool word_true = 0xFFFF;
inline constexpr WordBool word_bool(bool value) { return value ? word_true : 0; }

// When true, a whole-buffer write not taken in time is reported in the port's monitor window
// instead of in an error box. False at program start.
extern bool HideError;

// Processes the window messages waiting for the GUI thread. Mode 0 through the application;
// any other mode takes them one by one, ends the program with exit code 255 on a quit
// request, and gives the mouse capture and the keyboard focus back afterwards. Always true.
WordBool MessageLoop(std::uint16_t mode);

// Waits that many milliseconds while processing window messages; 0 or less returns at once.
void DelayMs(std::int32_t ms);

// The system's text for an error code, or "\"GetLastError\": <code>" when it has none.
std::string SysErrorText(int code);

// SysErrorText of the code in a modal error box with one OK button.
void ShowSysError(int code);

// CRC-16/UMTS (polynomial 0x8005, initial value 0, no reflection, no final xor) of the
// bytes; 0 for a length of 0 or less.
std::uint16_t CRC(const std::uint8_t* buffer, std::int32_t length);
