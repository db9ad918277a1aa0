#pragma once

// The console programs (quendel_dos, busmimic, frameferry) and the window programs are built
// from the same sources; QUENDEL_CONSOLE (0 or 1) is the one switch between their forms, set
// by the pairs of variant libraries (the top CMakeLists.txt lists them). Only the sources
// that differ include this header: the libraries shared by both builds are compiled without
// the switch, so that they cannot come to depend on it. A source reads the switch in one of
// three ways, each kept to one small named place:
// - `console_build`, for a difference in a value or a step (`if constexpr`);
// - `#if QUENDEL_CONSOLE` around a type alias, where the two forms need different headers;
// - a file of its own per variant, where a whole policy differs (bridge/build_policy.h).
#ifndef QUENDEL_CONSOLE
#error "QUENDEL_CONSOLE is not set: this source belongs to a build variant's library"
#endif

inline constexpr bool console_build = QUENDEL_CONSOLE != 0;

// The inline namespace that holds the symbols of the sources built once per variant
// (`inline namespace QUENDEL_VARIANT { ... }`). Names stay the same at every call site,
// but an object built for one variant refers to symbols only that variant's library
// defines, so mixing the two fails to link.
#if QUENDEL_CONSOLE
#define QUENDEL_VARIANT console_variant
#else
#define QUENDEL_VARIANT window_variant
#endif

// Every source of a variant refers to its variant's mark, so that a program made of them
// takes in the one object that defines it (protocol/build_variant.cpp), in its variant's
// protocol library.
inline namespace QUENDEL_VARIANT {
extern const char build_variant_name[];
[[gnu::used]] static const char* const build_variant_of_this_source = build_variant_name;
}  // namespace QUENDEL_VARIANT
