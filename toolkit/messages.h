#pragma once

#include <cstdint>

class TForm;

// A window message: its number and two parameters, as the tray icon and the window
// code send them.
struct TMessage {
  unsigned Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};

// The mouse messages that a tray icon reports in a callback message's LParam.
constexpr std::intptr_t WM_MOUSEMOVE = 0x0200;
constexpr std::intptr_t WM_LBUTTONDOWN = 0x0201;
constexpr std::intptr_t WM_LBUTTONUP = 0x0202;
constexpr std::intptr_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::intptr_t WM_RBUTTONDOWN = 0x0204;
constexpr std::intptr_t WM_RBUTTONUP = 0x0205;
constexpr std::intptr_t WM_MBUTTONDOWN = 0x0207;
constexpr std::intptr_t WM_MBUTTONUP = 0x0208;

// Queues the message for the window; the GUI thread's message processing hands it to
// the window's Dispatch. Nothing happens for an absent window; a window destroyed
// before then never gets it.
void PostMessage(TForm* window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

// Hands the message to the window's Dispatch at once; its Result.
std::intptr_t SendMessage(TForm* window, unsigned message, std::uintptr_t wparam,
                          std::intptr_t lparam);

struct TPoint {
  int X = 0;
  int Y = 0;
};

// The mouse cursor's position in screen coordinates; false when it cannot be had.
bool GetCursorPos(TPoint& point);
