#pragma once

#include <QIcon>
#include <QRect>

#include "toolkit/forms.h"

// Tray icons after the shell's notify-icon call: a program adds an icon for one of its
// windows, may change its icon or tip, and deletes it. A click on the icon sends the
// window the icon's callback message, with the icon's id in WParam and the mouse
// message in LParam: a left click WM_LBUTTONDOWN then WM_LBUTTONUP, a right click
// WM_RBUTTONDOWN then WM_RBUTTONUP, a middle click the M messages, a double click
// WM_LBUTTONDBLCLK.
//
// Where the desktop has a system tray, the icon sits in it. Where it has none (the
// offscreen platform, a desktop without a tray), the toolkit shows a small window of
// its own, "Tray", with one button per icon (its picture and tip); a click on a button
// is a click on that icon. The program's windows stay hidden until such a click.
constexpr unsigned NIM_ADD = 0;
constexpr unsigned NIM_MODIFY = 1;
constexpr unsigned NIM_DELETE = 2;

constexpr unsigned NIF_MESSAGE = 0x1;
constexpr unsigned NIF_ICON = 0x2;
constexpr unsigned NIF_TIP = 0x4;

struct NOTIFYICONDATA {
  unsigned cbSize = 88;
  TForm* hWnd = nullptr;  // the window that gets the callback messages
  unsigned uID = 0;
  unsigned uFlags = 0;  // which of the next three fields count
  unsigned uCallbackMessage = 0;
  QIcon hIcon;
  char szTip[64] = {};  // NUL-terminated, UTF-8
};

// NIM_ADD, NIM_MODIFY or NIM_DELETE of the icon (window, id); false when the icon to
// change or delete does not exist, or the one to add exists already. An icon goes
// also when its window is destroyed.
bool Shell_NotifyIcon(unsigned message, const NOTIFYICONDATA& data);

// The application's icon, for a tray icon of a window without one.
QIcon ApplicationIcon();

// Whether icons go into a system tray (else into the toolkit's own "Tray" window).
bool TrayIconsInSystemTray();

// The screen's free area that the toolkit's own "Tray" window leaves to the program's
// forms: the part above it while it is shown, as above a panel along the screen's bottom.
QRect FreeAreaForForms();
