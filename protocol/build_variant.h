#pragma once

// The console programs (quendel_dos, busmimic, frameferry) and the window
// programs are built from the same sources; this is the one switch between them.
#ifndef QUENDEL_CONSOLE
#define QUENDEL_CONSOLE 0
#endif

inline constexpr bool console_build = QUENDEL_CONSOLE != 0;
